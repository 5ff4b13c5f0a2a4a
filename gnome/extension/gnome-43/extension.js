// TEMBRIAL's window calls, the form of GNOME Shell 43 and 44: the legacy
// extension, whose init() gives the object that the shell enables and
// disables. The calls themselves are in windows.js, shared with the GNOME 45
// and later form.
/* exported init */
const {Gio, GLib, Meta} = imports.gi;
const Me = imports.misc.extensionUtils.getCurrentExtension();

class TembrialWindowsExtension {
    enable() {
        this._windows = Me.imports.windows.createTembrialWindows({Gio, GLib, Meta}, global);
        this._windows.export();
    }

    disable() {
        this._windows.unexport();
        this._windows = null;
    }
}

function init() {
    return new TembrialWindowsExtension();
}
