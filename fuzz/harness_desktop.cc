// The desktop of one whole-program fuzz run; see harness_desktop.h.
#include "harness_desktop.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

// Empty until mkdtemp has made the directory; the exit handler takes no arguments, so it finds the
// path here.
std::string g_runDirectory;

// Removes the run's directory and whatever the simulation left in it.
void RemoveRunDirectory() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing; an exception leaving an exit handler
  // would end in std::terminate.
  if (!g_runDirectory.empty()) std::filesystem::remove_all(g_runDirectory, ignored);
}

}  // namespace

std::string ReadStandardInput() {
  std::ostringstream text;
  text << std::cin.rdbuf();
  return text.str();
}

void UseDesktopText(const std::string& text) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tembrial-fuzz-XXXXXX";
  // mkdtemp overwrites the six X's in place, so pattern then holds the real directory name.
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_runDirectory = pattern;
  // Registered after g_runDirectory was constructed, so the handler runs before that string is
  // destroyed.
  std::atexit(RemoveRunDirectory);
  std::string path = g_runDirectory + "/desktop.json";
  // The temporary stream closes at the end of this statement, so the text is flushed before the
  // run opens the file.
  std::ofstream(path, std::ios::binary) << text;
  setenv("PMSIM_DESKTOP", path.c_str(), 1);
}

void UseDesktopFile(const char* name) {
  std::ifstream in(std::string(TEMBRIAL_FUZZ_DESKTOPS) + "/" + name, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fuzz desktop %s is missing\n", name);
    std::abort();
  }
  UseDesktopText(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// _exit skips the atexit handlers; callers come here before UseDesktopText, so no directory is
// left behind.
void LeaveWithoutRun() { _exit(0); }
