// Fuzz target: the menu tree dump over menus generated from the input: any
// styles, ids, attributes, item handles and texts of any bytes, duplicated ids,
// sub-menus shared between items, sub-menus that lead back to an enclosing menu
// or to a destroyed window, menus of other processes, and failing shared memory.
// The generated desktop is written as a file and one DUMPMENU or DUMPSYSMENU
// run is made on it, as a fresh process (AFL++'s fork server, or
// `fuzz_menus < input` to replay). Add -p to print the desktop instead.
//
// The input is read as a stream of bytes; when it runs out, every further byte reads 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/run_driver.h"
#include "exit_guard.h"
#include "harness_desktop.h"

namespace {

// The fuzz input, read front to back.
struct ByteStream {
  const std::string& data;
  size_t at = 0;
  unsigned Byte() { return at < data.size() ? (unsigned char)data[at++] : 0; }
  unsigned Word() { return Byte() | Byte() << 8; }
};

// A JSON string whose characters U+0000 to U+00FF stand for the text's bytes.
std::string JsonText(const std::string& bytes) {
  std::string out = "\"";
  char escape[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += (char)c;
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "\"0x%X\"", value);
  return text;
}

// Handles of the generated menus: the pool that items link to as sub-menus.
const unsigned kMenuPool = 8;
unsigned PoolHandle(unsigned i) { return 0x100 + i; }

// A text of any bytes: short, exactly around the 45 characters a query returns,
// or long; tabs made likely, since each tab grows the line.
std::string ItemText(ByteStream& in) {
  unsigned length = in.Byte();
  length = length < 128 ? length % 16 : length < 224 ? 40 + length % 12 : length;
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    unsigned c = in.Byte();
    text += (char)(c >= 0xF0 ? '\t' : c);
  }
  return text;
}

// The items of one menu window: ids from a small set so that duplicates occur.
std::string MenuItems(ByteStream& in) {
  unsigned count = in.Byte() % 10;
  std::string items = "[";
  for (unsigned i = 0; i < count; ++i) {
    unsigned kind = in.Byte();
    unsigned id = kind & 1 ? in.Word() : 0x10 + in.Byte() % 4;
    items += i ? "," : "";
    items += "{\"id\":" + std::to_string(id);
    if ((kind & 0x82) == 0x82) items += ",\"kind\":\"separator\"";
    if (kind & 4) items += ",\"style\":" + Hex(in.Word());
    if (kind & 8) items += ",\"attribute\":" + Hex(in.Word());
    if (kind & 16) items += ",\"hItem\":" + Hex(in.Word() | in.Word() << 16);
    if (kind & 32) items += ",\"text\":" + JsonText(ItemText(in));
    if (kind & 64) {
      // A menu of the pool, its own ancestor included (a handle of no window is a
      // desktop fault, left to the desktop target; a destroyed pool is set below).
      items += ",\"submenu\":" + Hex(PoolHandle(in.Byte() % kMenuPool));
    }
    items += "}";
  }
  return items + "]";
}

// The whole desktop: frames that own the menu windows as children, and the pool
// of menus as untitled children of a holder window (never selected).
std::string GenerateDesktop(ByteStream& in, unsigned setting) {
  std::string json = "{\"windows\":[";
  unsigned frames = 1 + in.Byte() % 3;
  for (unsigned f = 0; f < frames; ++f) {
    unsigned shape = in.Byte();
    json += f ? "," : "";
    json += "{\"text\":\"Frame " + std::to_string(f) + "\",\"pid\":" + std::to_string(1 + shape % 3);
    json += ",\"children\":[";
    // The menu bar and the system menu, each present or not, in the frame's
    // process or another; now and then a second child with the same id.
    bool first = true;
    for (unsigned frameId : {0x8005u, 0x8002u, 0x8005u}) {
      unsigned which = in.Byte();
      if (which < (first ? 32u : 200u)) continue;
      json += first ? "" : ",";
      first = false;
      json += "{\"id\":" + std::to_string(frameId) + ",\"pid\":" + std::to_string(1 + which % 3);
      json += ",\"items\":" + MenuItems(in) + "}";
    }
    json += "]}";
  }
  // The pool: the menus that items link to, each in a process of its own choice.
  // Bit 5 of the setting: the pool goes away once the windows are gathered, so
  // that the sub-menu links lead to destroyed windows.
  json += std::string(",{") + (setting & 32 ? "\"vanishes\":true," : "") + "\"children\":[";
  for (unsigned m = 0; m < kMenuPool; ++m) {
    unsigned owner = in.Byte();
    json += m ? "," : "";
    json += "{\"hwnd\":" + Hex(PoolHandle(m)) + ",\"pid\":" + std::to_string(1 + owner % 3 / 2);
    json += ",\"items\":" + MenuItems(in) + "}";
  }
  json += "]}]";
  // Failing shared memory, from bits 3 and 4 of the setting.
  if (setting & 0x18) {
    json += ",\"faults\":[";
    if (setting & 8) json += "{\"call\":\"DosAllocSharedMem\",\"rc\":8,\"times\":1}";
    if (setting & 16) json += std::string(setting & 8 ? "," : "") + "{\"call\":\"DosGiveSharedMem\",\"rc\":5,\"times\":1}";
    json += "]";
  }
  return json + "}";
}

}  // namespace

int main(int argc, char** argv) {
  std::string input = ReadStandardInput();
  if (input.empty()) LeaveWithoutRun();
  ByteStream in{input};
  unsigned setting = in.Byte();
  std::string desktop = GenerateDesktop(in, setting);
  if (argc > 1 && std::strcmp(argv[1], "-p") == 0) {
    std::printf("%s\n", desktop.c_str());
    return 0;
  }
  UseDesktopText(desktop);
  setenv("TEMBRIAL_NO_POPUPS", "", 1);
  if (setting & 4) setenv("PMSIM_JOURNAL", "/dev/null", 1);

  // Bit 0: the system menu rather than the menu bar; bit 1: owned windows too.
  static char program[] = "TEMBRIAL.EXE", menu[] = "DUMPMENU", sysMenu[] = "DUMPSYSMENU";
  static char allMenu[] = "!DUMPMENU", allSysMenu[] = "!DUMPSYSMENU", pattern[] = "*";
  char* action = setting & 2 ? (setting & 1 ? allSysMenu : allMenu) : (setting & 1 ? sysMenu : menu);
  static char* runArgv[] = {program, action, pattern, nullptr};
  g_exitGuard.checkCodes = true;
  RunProgram(3, runArgv);
}
