// The choice of backend for a run.
#include "backend_choice.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "backend_registry.h"
#include "error_record.h"
#include "path_text.h"

namespace {

// The variable's value, or null when it is unset or empty (both mean "not chosen").
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The words of every backend of the project, built into this program or not
// (the build gives them, space-separated), so that a script's message about a
// word does not depend on the build.
constexpr const char* kProjectWords = TEMBRIAL_BACKEND_WORDS;

// Whether wanted is one of the project's words, in any case; *list gets
// them all as the message writes them: "a, b or c".
bool ProjectWord(const char* wanted, std::string* list) {
  std::vector<std::string> words;
  for (const char* at = kProjectWords; *at;) {
    std::size_t length = std::strcspn(at, " ");
    if (length) words.emplace_back(at, length);
    at += length + (at[length] == ' ');
  }
  bool found = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    found = found || SamePmBackendName(words[i].c_str(), wanted);
    if (i) *list += i + 1 == words.size() ? " or " : ", ";
    *list += words[i];
  }
  return found;
}

}  // namespace

const PmBackend* ChooseBackend(ERRORID* id, std::string* message) {
  PmClaim claim = PmClaim::kNone;
  // The claims name the backend; only the one that serves the run is loaded (its module, if it has one).
  const char* claiming = ClaimingPmBackend(&claim);
  const char* chosen = claiming;
  // A backend's own settings outrank TEMBRIAL_BACKEND.
  const char* wanted = claim == PmClaim::kOwnSettings ? nullptr : Setting("TEMBRIAL_BACKEND");
  if (wanted) {
    if (!HasPmBackend(wanted)) {
      std::string words;
      bool known = ProjectWord(wanted, &words);
      *id = kErrNoBackend;
      // A long value gives up room first, so that the reason is always read whole.
      *message = FileMessage("TEMBRIAL_BACKEND=", wanted,
                             known ? ": that backend is not built into this program"
                                   : ": no such backend (" + words + ")");
      return nullptr;
    }
    chosen = wanted;
  } else if (!claiming) {
    *id = kErrNoBackend;
    *message = "no backend is built into this program";
    return nullptr;
  }
  std::string why;
  const PmBackend* backend = FindPmBackend(chosen, &why);
  if (!backend) {
    *id = kErrBackendModule;
    *message = why;
    return nullptr;
  }
  // Nothing chose the backend of last resort: it may tell the user so.
  if (!wanted && claim == PmClaim::kLastResort && backend->ServesUnchosen) backend->ServesUnchosen();
  return backend;
}
