// The words that the shell completions offer, printed from the program's own
// tables when the completions are built, so that they cannot drift from what
// the program accepts. One word a line, in the tables' order:
//   tembrial-completion-words actions        every row of the action table
//   tembrial-completion-words state-actions  the rows of FLASH and SYSMODAL (ON or OFF follows)
//   tembrial-completion-words child-actions  the rows of SPECIFIEDID (NOFID or a child id follows)
//   tembrial-completion-words specials       the special window names
//   tembrial-completion-words backends       the TEMBRIAL_BACKEND words of the built-in backends
#include <cstdio>
#include <cstring>

#include "backend_registry.h"
#include "cli/action_table.h"
#include "windows/selection.h"

namespace {

// Prints the name of every action row whose id is wanted (any id when wanted is null).
void PrintActionRows(const LONG* wanted, int wantedCount) {
  for (const ActionRow* row = kActionTable; row->name != nullptr; ++row) {
    bool selected = wanted == nullptr;
    for (int i = 0; i < wantedCount; ++i) selected = selected || row->actionId == wanted[i];
    if (selected) std::printf("%s\n", row->name);
  }
}

// Prints each of the special names that the program translates: a name it no
// longer knows is left out rather than offered.
void PrintSpecialNames() {
  static const char* const kCandidates[] = {"DESK-TOP", "WINDOW-LIST"};
  for (const char* name : kCandidates) {
    char text[32];
    std::snprintf(text, sizeof text, "%s", name);
    TranslateSpecialName(text);
    if (std::strcmp(text, name) != 0) std::printf("%s\n", name);
  }
}

// Prints the name of every backend built into this program.
void PrintBackendNames() {
  for (int i = 0; const char* name = PmBackendNameAt(i); ++i) std::printf("%s\n", name);
}

}  // namespace

int main(int argc, char** argv) {
  static const LONG kStateActions[] = {ACTION_FLASH, ACTION_SYSMODAL};
  static const LONG kChildActions[] = {ACTION_SPECIFIEDID};
  const char* list = argc == 2 ? argv[1] : "";
  if (std::strcmp(list, "actions") == 0) {
    PrintActionRows(nullptr, 0);
  } else if (std::strcmp(list, "state-actions") == 0) {
    PrintActionRows(kStateActions, 2);
  } else if (std::strcmp(list, "child-actions") == 0) {
    PrintActionRows(kChildActions, 1);
  } else if (std::strcmp(list, "specials") == 0) {
    PrintSpecialNames();
  } else if (std::strcmp(list, "backends") == 0) {
    PrintBackendNames();
  } else {
    std::fprintf(stderr, "usage: tembrial-completion-words actions|state-actions|child-actions|specials|backends\n");
    return 2;
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
