// The test bed's own extension (GNOME 45 and later form), which shares
// nothing with TEMBRIAL's: it opens the shell's Eval to the tests, which read
// every result back through it, and leaves the overview that a headless shell
// starts in, as a user would, so that windows can take the focus.
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class TestBed extends Extension {
    enable() {
        global.context.unsafe_mode = true;
        if (Main.layoutManager._startingUp)
            this._startup = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
    }

    disable() {
        if (this._startup)
            Main.layoutManager.disconnect(this._startup);
        this._startup = 0;
        global.context.unsafe_mode = false;
    }
}
