// TEMBRIAL's window calls, the form of GNOME Shell 45 and later: an ES
// module whose default export the shell enables and disables. The calls
// themselves are in windows.js, shared with the GNOME 43-44 form.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

import {createTembrialWindows} from './windows.js';

export default class TembrialWindowsExtension extends Extension {
    enable() {
        this._windows = createTembrialWindows({Gio, GLib, Meta}, global);
        this._windows.export();
    }

    disable() {
        this._windows.unexport();
        this._windows = null;
    }
}
