// The X11 run's making and end. Apart from the table (x11_backend.cc), so
// that another backend that keeps an X11 run of its own (GNOME's book of
// the menus it adopts) links no second X11 table.
#include "x11_run.h"

X11Run::X11Run() = default;

X11Run::~X11Run() {
  FreePlainBlocks(&blocks);
  menus.reset();
  DropDisplay(display);
}
