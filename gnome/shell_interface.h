// Where TEMBRIAL's extension in GNOME Shell answers on the session bus: the
// shell's well-known name, the object and its interface. The Wayland
// backend's start sends List there ahead, before the GNOME backend is loaded.
#pragma once

#include <cstdint>

constexpr const char* kShellName = "org.gnome.Shell";
constexpr const char* kShellPath = "/org/tembrial/Windows";
constexpr const char* kShellInterface = "org.tembrial.Windows";
// How long List (and any ordinary call) may wait for its answer.
constexpr std::uint64_t kShellCallUsec = 2000000;
