// A backend built as a module of its own: a shared object that the program
// loads only for a run that the backend serves, so that a run on another
// backend never loads the libraries that this one links (xcb for X11). The
// module is tembrial-NAME.so, found beside the program (a build folder) or in
// the program's module folder (an installation: the relative path from the
// programs' folder to it is built in, so that a prefix moved as a whole still
// finds it). Its table file registers the table as a linked backend's does;
// it calls into the program's seam, which the program exports for it.
#pragma once

#include <string>

// The file name of the module of the backend of that name.
std::string BackendModuleFile(const char* name);
// Loads the module of the backend of that name, which registers its table
// while it loads; false, with *why saying why, when it is not found or
// cannot be loaded (a library that it needs is missing).
bool LoadBackendModule(const char* name, std::string* why);
