// TEMBRIAL's window calls inside GNOME Shell: the object that both forms of
// the extension export on the shell's own session-bus connection, so that
// callers reach it at org.gnome.Shell, /org/tembrial/Windows.
//
// It exports named methods only and evaluates nothing that it is sent: every
// argument is checked, a window is found only among those that List lists,
// and every refusal is a D-Bus error whose message says why.
//
// This file imports and exports nothing itself: the GNOME 43-44 form loads it
// through the extension's own importer (which sees its top-level functions),
// the build appends an export line for the GNOME 45 and later form.

// The interface's version: a caller that meets another stops and says so.
// A window's state word (List's last field, the answer of a state change)
// holds these bits: 1 minimized, 2 maximized horizontally, 4 vertically,
// 8 focused, 16 kept above, 32 full screen, 64 an X11 client, 128 demands
// attention, 256 cannot be minimized, 512 cannot be maximized. Bits added
// later keep the version: a caller ignores the bits that it does not know.
var TEMBRIAL_WINDOWS_VERSION = 1;

var TEMBRIAL_WINDOWS_XML = `<node>
  <interface name="org.tembrial.Windows">
    <method name="Version"><arg direction="out" type="u" name="version"/></method>
    <method name="List">
      <arg direction="out" type="u" name="version"/>
      <arg direction="out" type="i" name="width"/>
      <arg direction="out" type="i" name="height"/>
      <arg direction="out" type="a(tssuttiiiiu)" name="windows"/>
    </method>
    <method name="MenuPaths">
      <arg direction="in" type="t" name="id"/>
      <arg direction="out" type="s" name="bus_name"/>
      <arg direction="out" type="s" name="menubar_path"/>
      <arg direction="out" type="s" name="application_path"/>
      <arg direction="out" type="s" name="window_path"/>
      <arg direction="out" type="s" name="app_menu_path"/>
    </method>
    <method name="Minimize"><arg direction="in" type="t" name="id"/><arg direction="out" type="u" name="state"/></method>
    <method name="Unminimize"><arg direction="in" type="t" name="id"/><arg direction="out" type="u" name="state"/></method>
    <method name="Maximize"><arg direction="in" type="t" name="id"/><arg direction="out" type="u" name="state"/></method>
    <method name="Unmaximize"><arg direction="in" type="t" name="id"/><arg direction="out" type="u" name="state"/></method>
    <method name="Activate"><arg direction="in" type="t" name="id"/><arg direction="out" type="u" name="state"/></method>
    <method name="SetAbove">
      <arg direction="in" type="t" name="id"/>
      <arg direction="in" type="b" name="above"/>
      <arg direction="out" type="u" name="state"/>
    </method>
    <method name="MoveResize">
      <arg direction="in" type="t" name="id"/>
      <arg direction="in" type="i" name="x"/>
      <arg direction="in" type="i" name="y"/>
      <arg direction="in" type="i" name="w"/>
      <arg direction="in" type="i" name="h"/>
      <arg direction="in" type="u" name="timeout_ms"/>
      <arg direction="out" type="i" name="x"/>
      <arg direction="out" type="i" name="y"/>
      <arg direction="out" type="i" name="w"/>
      <arg direction="out" type="i" name="h"/>
    </method>
    <method name="DemandAttention">
      <arg direction="in" type="t" name="id"/>
      <arg direction="in" type="b" name="on"/>
      <arg direction="out" type="b" name="took"/>
    </method>
    <method name="Close">
      <arg direction="in" type="t" name="id"/>
      <arg direction="in" type="b" name="x11_checked"/>
    </method>
  </interface>
</node>`;

// Creates the object; export() puts it on the bus, unexport() takes it off.
// gi holds Gio, GLib and Meta, shell is the shell's global object: each form
// passes what its own way of importing gives it.
function createTembrialWindows(gi, shell) {
    const {Gio, GLib, Meta} = gi;
    const PATH = '/org/tembrial/Windows';
    const ERROR = 'org.tembrial.Windows.Error.';
    const MAX_WAIT_MS = 5000;
    // Far beyond any monitor layout, yet safe from overflow inside mutter.
    const MAX_COORD = 1000000;
    const MAX_SIZE = 100000;

    const STATE = {
        MINIMIZED: 1, MAX_HORIZONTAL: 2, MAX_VERTICAL: 4, FOCUSED: 8,
        ABOVE: 16, FULLSCREEN: 32, X11: 64, ATTENTION: 128,
        // What mutter would refuse the window, so that a caller can tell ahead.
        NO_MINIMIZE: 256, NO_MAXIMIZE: 512,
    };
    const LISTED_TYPES = [Meta.WindowType.NORMAL, Meta.WindowType.DIALOG, Meta.WindowType.MODAL_DIALOG];

    function refusal(kind, message) {
        const error = new Error(message);
        error.dbusName = ERROR + kind;
        return error;
    }

    function isListed(window) {
        return window !== null && !window.is_override_redirect() &&
            LISTED_TYPES.includes(window.get_window_type());
    }

    // The listed windows in stacking order, top first.
    function listedWindows() {
        const windows = shell.get_window_actors().map(actor => actor.meta_window).filter(isListed);
        return shell.display.sort_windows_by_stacking(windows).reverse();
    }

    // The argument as a window id: a whole number that D-Bus delivered
    // exactly (a JavaScript number holds 53 bits; mutter's ids stay below).
    function checkedId(id) {
        if (typeof id !== 'number' || !Number.isSafeInteger(id) || id <= 0)
            throw refusal('InvalidArgument', `${id} is not a window id`);
        return id;
    }

    function windowById(id) {
        checkedId(id);
        const window = listedWindows().find(w => w.get_id() === id);
        if (window === undefined)
            throw refusal('NoSuchWindow', `there is no listed window with the id ${id}`);
        return window;
    }

    function checkedBoolean(value, name) {
        if (typeof value !== 'boolean')
            throw refusal('InvalidArgument', `${name} is not a boolean`);
        return value;
    }

    function checkedInteger(value, name, low, high) {
        if (typeof value !== 'number' || !Number.isInteger(value) || value < low || value > high)
            throw refusal('InvalidArgument', `${name} ${value} is not between ${low} and ${high}`);
        return value;
    }

    // Mutter 49 and later keep maximization without directions.
    function maximizedBits(window) {
        if (typeof window.get_maximized === 'function') {
            const flags = window.get_maximized();
            return (flags & Meta.MaximizeFlags.HORIZONTAL ? STATE.MAX_HORIZONTAL : 0) |
                (flags & Meta.MaximizeFlags.VERTICAL ? STATE.MAX_VERTICAL : 0);
        }
        return window.is_maximized() ? STATE.MAX_HORIZONTAL | STATE.MAX_VERTICAL : 0;
    }

    function isX11(window) {
        return window.get_client_type() === Meta.WindowClientType.X11;
    }

    function stateOf(window) {
        return (window.minimized ? STATE.MINIMIZED : 0) | maximizedBits(window) |
            (window.has_focus() ? STATE.FOCUSED : 0) | (window.is_above() ? STATE.ABOVE : 0) |
            (window.is_fullscreen() ? STATE.FULLSCREEN : 0) | (isX11(window) ? STATE.X11 : 0) |
            (window.demands_attention || window.urgent ? STATE.ATTENTION : 0) |
            (window.can_minimize() ? 0 : STATE.NO_MINIMIZE) | (window.can_maximize() ? 0 : STATE.NO_MAXIMIZE);
    }

    // The X window id of an X11 client, which mutter describes as "0x...".
    function xidOf(window) {
        if (!isX11(window))
            return 0;
        const match = /^0x([0-9a-fA-F]{1,8})\b/.exec(window.get_description() || '');
        return match ? parseInt(match[1], 16) : 0;
    }

    function rectOf(window) {
        const r = window.get_frame_rect();
        return [r.x, r.y, r.width, r.height];
    }

    function factsOf(window) {
        const owner = window.get_transient_for();
        const pid = window.get_pid();
        return [window.get_id(), window.get_title() || '', window.get_wm_class() || '', pid > 0 ? pid : 0,
            owner !== null ? owner.get_id() : 0, xidOf(window), ...rectOf(window), stateOf(window)];
    }

    function time() {
        return shell.get_current_time();
    }

    // The moves that wait for their window: each timeout source with the
    // reply that it owes, answered when the object leaves the bus.
    const pending = new Map();

    // Replies with the frame rectangle once it is wanted, or once the client
    // has answered with a rectangle of its own choice (a terminal keeps whole
    // cells) and kept it for a while, or when timeoutMs have passed.
    function waitForRect(window, wanted, timeoutMs, reply) {
        const id = window.get_id();
        const start = rectOf(window);
        const end = GLib.get_monotonic_time() + timeoutMs * 1000;
        const SETTLED_US = 150 * 1000;
        let last = start, since = GLib.get_monotonic_time();
        // True once the reply is given.
        const check = () => {
            if (!listedWindows().some(w => w.get_id() === id)) {
                reply(refusal('NoSuchWindow', `the window ${id} went away during the move`));
                return true;
            }
            const now = GLib.get_monotonic_time(), rect = rectOf(window);
            if (rect.some((v, i) => v !== last[i])) {
                last = rect;
                since = now;
            }
            const landed = rect.every((v, i) => v === wanted[i]);
            const answered = rect.some((v, i) => v !== start[i]) && now - since >= SETTLED_US;
            if (!landed && !answered && now < end)
                return false;
            reply(null, rect);
            return true;
        };
        if (check())
            return;
        const source = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 10, () => {
            if (!check())
                return GLib.SOURCE_CONTINUE;
            pending.delete(source);
            return GLib.SOURCE_REMOVE;
        });
        pending.set(source, reply);
    }

    // Each method: (arguments, reply), reply(error) or reply(null, value).
    const methods = {
        Version(args, reply) {
            reply(null, [TEMBRIAL_WINDOWS_VERSION]);
        },
        List(args, reply) {
            const [width, height] = shell.display.get_size();
            reply(null, [TEMBRIAL_WINDOWS_VERSION, width, height, listedWindows().map(factsOf)]);
        },
        MenuPaths([id], reply) {
            const w = windowById(id);
            reply(null, [w.get_gtk_unique_bus_name(), w.get_gtk_menubar_object_path(),
                w.get_gtk_application_object_path(), w.get_gtk_window_object_path(),
                w.get_gtk_app_menu_object_path()].map(text => text || ''));
        },
        Minimize([id], reply) {
            const w = windowById(id);
            w.minimize();
            reply(null, [stateOf(w)]);
        },
        Unminimize([id], reply) {
            const w = windowById(id);
            w.unminimize();
            reply(null, [stateOf(w)]);
        },
        Maximize([id], reply) {
            const w = windowById(id);
            if (!w.can_maximize())
                throw refusal('NotPossible', `the window ${id} cannot be maximized`);
            if (Meta.MaximizeFlags)
                w.maximize(Meta.MaximizeFlags.BOTH);
            else
                w.maximize();
            reply(null, [stateOf(w)]);
        },
        Unmaximize([id], reply) {
            const w = windowById(id);
            if (Meta.MaximizeFlags)
                w.unmaximize(Meta.MaximizeFlags.BOTH);
            else
                w.unmaximize();
            reply(null, [stateOf(w)]);
        },
        Activate([id], reply) {
            const w = windowById(id);
            w.activate(time());
            reply(null, [stateOf(w)]);
        },
        SetAbove([id, above], reply) {
            const w = windowById(id);
            if (checkedBoolean(above, 'above'))
                w.make_above();
            else
                w.unmake_above();
            reply(null, [stateOf(w)]);
        },
        MoveResize([id, x, y, width, height, timeoutMs], reply) {
            const w = windowById(id);
            checkedInteger(x, 'x', -MAX_COORD, MAX_COORD);
            checkedInteger(y, 'y', -MAX_COORD, MAX_COORD);
            checkedInteger(width, 'the width', 1, MAX_SIZE);
            checkedInteger(height, 'the height', 1, MAX_SIZE);
            checkedInteger(timeoutMs, 'the timeout in milliseconds', 0, MAX_WAIT_MS);
            if (w.is_fullscreen())
                w.unmake_fullscreen();
            if (maximizedBits(w) !== 0)
                methods.Unmaximize([id], () => {});
            w.move_resize_frame(true, x, y, width, height);
            waitForRect(w, [x, y, width, height], timeoutMs, reply);
        },
        DemandAttention([id, on], reply) {
            const w = windowById(id);
            if (checkedBoolean(on, 'on'))
                w.set_demands_attention();
            else
                w.unset_demands_attention();
            reply(null, [w.demands_attention === on]);
        },
        Close([id, x11Checked], reply) {
            const w = windowById(id);
            checkedBoolean(x11Checked, 'x11_checked');
            // Mutter kills an X11 client whose window takes no WM_DELETE_WINDOW:
            // only a caller that has read the window's WM_PROTOCOLS may ask.
            if (isX11(w) && !x11Checked)
                throw refusal('NotPossible',
                    `the window ${id} is an X11 window: mutter would kill a client that takes no ` +
                    'WM_DELETE_WINDOW, and the caller has not checked its WM_PROTOCOLS');
            w.delete(time());
            reply(null, []);
        },
    };

    // Answers a call: its out arguments packed by the method's signature, or
    // the D-Bus error of a refusal (any other exception, which mutter may
    // throw for a window that is going away, is NotPossible with its message).
    function answer(info, invocation, error, values) {
        if (error !== null) {
            invocation.return_dbus_error(error.dbusName || `${ERROR}NotPossible`, String(error.message));
            return;
        }
        const signature = info.out_args.map(arg => arg.signature).join('');
        invocation.return_value(signature === '' ? null : new GLib.Variant(`(${signature})`, values));
    }

    const iface = Gio.DBusNodeInfo.new_for_xml(TEMBRIAL_WINDOWS_XML).interfaces[0];

    // The exported object's methods, each NameAsync(unpacked arguments,
    // invocation): the form in which every call can be answered later.
    const impl = {};
    for (const name of Object.keys(methods)) {
        const info = iface.lookup_method(name);
        impl[`${name}Async`] = (args, invocation) => {
            let replied = false;
            const reply = (error, values) => {
                if (!replied)
                    answer(info, invocation, error, values);
                replied = true;
            };
            try {
                methods[name](args, reply);
            } catch (error) {
                reply(error);
            }
        };
    }
    let exported = null;

    return {
        export() {
            if (exported !== null)
                return;
            exported = Gio.DBusExportedObject.wrapJSObject(TEMBRIAL_WINDOWS_XML, impl);
            exported.export(Gio.DBus.session, PATH);
        },
        unexport() {
            for (const [source, reply] of pending) {
                GLib.source_remove(source);
                reply(refusal('NotPossible', 'the extension was disabled during the move'));
            }
            pending.clear();
            if (exported !== null)
                exported.unexport();
            exported = null;
        },
    };
}
