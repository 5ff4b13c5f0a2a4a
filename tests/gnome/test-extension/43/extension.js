// The test bed's own extension (GNOME 43-44 form), which shares nothing with
// TEMBRIAL's: it opens the shell's Eval to the tests, which read every result
// back through it, and leaves the overview that a headless shell starts in,
// as a user would, so that windows can take the focus.
/* exported init */
const Main = imports.ui.main;

class TestBed {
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

function init() {
    return new TestBed();
}
