// The extension's forms outside a shell, where no GNOME Shell of their
// generation runs (the tests' shell runs one form only): each form's
// windows.js loads as its shell loads it (the legacy importer, an ES
// module), and the GNOME 45 and later form's extension.js, with a stand-in
// for the shell's Extension class, exports its object on a bus of the
// check's own when enabled and takes it off when disabled.
//
//   GI_TYPELIB_PATH=MUTTER_TYPELIBS dbus-run-session -- gjs -m forms_check.js BUILD/gnome-shell WORK_DIR
//
// Exit 0 when every check holds; 1 with the failures on stderr.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import System from 'system';

const UUID = 'tembrial-windows@tembrial.org';
const [built, work] = ARGV;
let failures = 0;

function check(what, holds) {
    if (!holds) {
        printerr(`FAIL: ${what}`);
        failures++;
    }
}

// GNOME 43-44: the shell's importer of the extension's folder.
imports.searchPath.unshift(`${built}/43/${UUID}`);
const legacy = imports.windows;
check('the legacy windows.js gives createTembrialWindows', typeof legacy.createTembrialWindows === 'function');
check('the legacy windows.js gives version 1', legacy.TEMBRIAL_WINDOWS_VERSION === 1);

// GNOME 45 and later: the folder copied beside a stand-in for the shell's module.
const folder = `${work}/${UUID}`;
GLib.mkdir_with_parents(folder, 0o700);
for (const name of ['windows.js', 'metadata.json']) {
    const [, bytes] = GLib.file_get_contents(`${built}/45/${UUID}/${name}`);
    GLib.file_set_contents(`${folder}/${name}`, bytes);
}
const [, source] = GLib.file_get_contents(`${built}/45/${UUID}/extension.js`);
const shellModule = 'resource:///org/gnome/shell/extensions/extension.js';
const text = new TextDecoder().decode(source);
check('the ES module imports the shell\'s Extension', text.includes(`'${shellModule}'`));
GLib.file_set_contents(`${folder}/extension.js`, text.replace(shellModule, './stand-in.js'));
GLib.file_set_contents(`${folder}/stand-in.js`,
    'export class Extension { constructor(metadata) { this.metadata = metadata; } }\n');

const esm = await import(`file://${folder}/windows.js`);
check('the ES module windows.js exports createTembrialWindows', typeof esm.createTembrialWindows === 'function');
check('the ES module windows.js exports version 1', esm.TEMBRIAL_WINDOWS_VERSION === 1);

// A shell with no windows, on the bus of the check's own (dbus-run-session).
globalThis.global = {
    get_window_actors: () => [],
    display: {get_size: () => [1280, 1024], sort_windows_by_stacking: windows => windows},
    get_current_time: () => 0,
};
const {default: TembrialWindowsExtension} = await import(`file://${folder}/extension.js`);
const extension = new TembrialWindowsExtension({uuid: UUID});

const caller = Gio.DBusConnection.new_for_address_sync(GLib.getenv('DBUS_SESSION_BUS_ADDRESS'),
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, null, null);
const loop = new GLib.MainLoop(null, false);

// The answer of a call from another connection: [value] or [null, error].
function call(method, args) {
    let answer = null;
    caller.call(Gio.DBus.session.get_unique_name(), '/org/tembrial/Windows', 'org.tembrial.Windows', method, args,
        null, Gio.DBusCallFlags.NONE, 5000, null, (connection, result) => {
            try {
                answer = [connection.call_finish(result).deepUnpack()];
            } catch (error) {
                answer = [null, Gio.DBusError.get_remote_error(error) || String(error)];
            }
            loop.quit();
        });
    loop.run();
    return answer;
}

extension.enable();
const listed = call('List', null);
check(`List on the ES module form: ${JSON.stringify(listed)}`,
    JSON.stringify(listed) === JSON.stringify([[1, 1280, 1024, []]]));
const refused = call('Minimize', new GLib.Variant('(t)', [5]));
check(`Minimize of an unknown id: ${JSON.stringify(refused)}`,
    refused[0] === null && refused[1] === 'org.tembrial.Windows.Error.NoSuchWindow');
extension.disable();
const gone = call('Version', null);
check(`Version after disable(): ${JSON.stringify(gone)}`,
    gone[0] === null && gone[1] === 'org.freedesktop.DBus.Error.UnknownMethod');

caller.close_sync(null);
System.exit(failures === 0 ? 0 : 1);
