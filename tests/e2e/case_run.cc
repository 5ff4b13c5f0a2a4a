// The checks of an end-to-end case, each exact: exit code, output bytes, journal
// lines, the saved desktop. A mismatch shows both sides in the case's own
// notation, so that the difference can be read and, when right, pasted.
#include "case_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "process.h"
#include "support/test_files.h"

namespace {

// The desktop file's name in the case's folder, as the program is given it.
constexpr const char* kDesktopName = "desktop.json";

// How much of a long text a failure message shows.
constexpr size_t kShowLimit = 64 * 1024;

// The text, cut at kShowLimit with a note of how much was left out.
std::string Capped(const std::string& text) {
  if (text.size() <= kShowLimit) return text;
  return text.substr(0, kShowLimit) + "... (" + std::to_string(text.size() - kShowLimit) + " more bytes)\n";
}

// Lines of text, each ending in a line feed, with the last one counted even without it.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// The text with each CR LF made an LF.
std::string WithoutCrlf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
  return out;
}

// Lines shown as `|` lines, as the case would write them.
std::string ShowLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return "(none)\n";
  std::string out;
  for (const std::string& l : lines) out += "|" + l + "\n";
  return Capped(out);
}

// Compares the program's output with the expected bytes; describes the first difference.
void CheckStdout(const CaseStep& step, const std::string& actual, std::vector<CaseFault>* faults) {
  const std::string& expected = *step.stdout_bytes;
  if (actual == expected) return;
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  size_t line = 1 + std::count(expected.begin(), expected.begin() + at, '\n');
  size_t line_start = expected.rfind('\n', at == 0 ? 0 : at - 1);
  size_t column = at == 0 || line_start == std::string::npos ? at + 1 : at - line_start;
  std::string what = "stdout differs at byte offset " + std::to_string(at) + " (output line " +
                     std::to_string(line) + ", column " + std::to_string(column) + "): expected " +
                     (at < expected.size() ? "\"" + EscapeCaseBytes(expected.substr(at, 16)) + "\"" : "the end") +
                     ", got " + (at < actual.size() ? "\"" + EscapeCaseBytes(actual.substr(at, 16)) + "\"" : "the end") +
                     "\nexpected (" + std::to_string(expected.size()) + " bytes):\n" + Capped(ShowAsCaseLines(expected)) +
                     "actual (" + std::to_string(actual.size()) + " bytes):\n" + Capped(ShowAsCaseLines(actual));
  faults->push_back({step.stdout_line, what});
}

// Compares the journal lines of the named calls with the expected ones.
void CheckJournal(const JournalCheck& check, const std::string& journal, std::vector<CaseFault>* faults) {
  std::vector<std::string> actual = SelectJournalLines(journal, check.names);
  if (actual == check.lines) return;
  size_t at = 0;
  while (at < actual.size() && at < check.lines.size() && actual[at] == check.lines[at]) ++at;
  std::string names;
  for (const std::string& n : check.names) names += " " + n;
  faults->push_back({check.line, "journal lines of" + names + " differ at line " + std::to_string(at + 1) +
                                     " of them\nexpected:\n" + ShowLines(check.lines) + "actual:\n" + ShowLines(actual)});
}

// Compares the desktop file after the run with the expected JSON, as parsed values.
void CheckSavedJson(const CaseStep& step, const std::string& path, std::vector<CaseFault>* faults) {
  nlohmann::json expected = nlohmann::json::parse(step.saved_json, nullptr, false);
  if (expected.is_discarded()) {
    faults->push_back({step.saved_line, "saved: the expected lines are not valid JSON"});
    return;
  }
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) {
    faults->push_back({step.saved_line, "the desktop file " + path + " is gone after the run"});
    return;
  }
  nlohmann::json actual = nlohmann::json::parse(bytes, nullptr, false);
  if (actual.is_discarded()) {
    faults->push_back({step.saved_line, "the desktop file after the run is not valid JSON:\n" + Capped(bytes)});
    return;
  }
  if (actual == expected) return;
  faults->push_back({step.saved_line, "the saved desktop differs; changes from the expected to the actual (JSON patch):\n" +
                                          Capped(nlohmann::json::diff(expected, actual).dump(2)) +
                                          "\nactual:\n" + Capped(actual.dump(2))});
}

// Starts the program for one step and checks everything the step names.
void RunStep(const TestCase& test_case, const CaseStep& step, size_t index, const std::string& folder,
             const std::string& desktop_path, const CaseRunSettings& settings, std::vector<CaseFault>* faults) {
  std::string journal_name = "step" + std::to_string(index + 1) + ".journal";
  std::string tag = folder + "/step" + std::to_string(index + 1);
  std::string journal_path = folder + "/" + journal_name, out_path = tag + ".stdout", err_path = tag + ".stderr";
  WriteWholeFile(journal_path, "");

  // The environment in full: PATH, the runner's PMSIM_ settings, then the case's own.
  // The program runs in the case's folder and gets the files by name relative to
  // it, so that a message naming the desktop file is the same in every run.
  std::vector<std::pair<std::string, std::string>> env = {{"PATH", ChildPath()}, {"PMSIM_JOURNAL", journal_name}};
  if (test_case.desktop != DesktopSource::Sample) env.emplace_back("PMSIM_DESKTOP", kDesktopName);
  // The sample desktop is named as the backend outright, so that no case can
  // ever reach a display, whatever the machine has (a case's env may say otherwise).
  else env.emplace_back("TEMBRIAL_BACKEND", "sim");
  // A sanitized build's report settings reach the program too, so that a report aborts it.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.emplace_back(name, value);
  }
  for (const auto& [name, value] : step.env) {
    auto same = std::find_if(env.begin(), env.end(), [&](const auto& e) { return e.first == name; });
    if (same != env.end()) same->second = value;
    else env.emplace_back(name, value);
  }
  std::vector<std::string> envp;
  for (const auto& [name, value] : env) envp.push_back(name + "=" + value);
  std::vector<std::string> argv = {settings.program};
  if (!settings.launcher.empty()) argv.insert(argv.begin(), settings.launcher);
  argv.insert(argv.end(), step.args.begin(), step.args.end());

  std::string before;
  bool existed_before = test_case.desktop != DesktopSource::Sample && ReadWholeFile(desktop_path, &before);

  ProcessEnd end = RunProcess(argv, envp, out_path, err_path, settings.timeout_ms, folder);
  std::string out, err, journal;
  ReadWholeFile(out_path, &out);
  ReadWholeFile(err_path, &err);
  ReadWholeFile(journal_path, &journal);
  // Every LF that the program wrote became CR LF, so turning each CR LF back
  // into LF gives its bytes exactly, a CR of its own before an LF included.
  if (settings.crlf_line_ends) {
    out = WithoutCrlf(out);
    journal = WithoutCrlf(journal);
  }
  std::string step_name = test_case.steps.size() > 1 ? "step " + std::to_string(index + 1) + ": " : "";

  if (!end.exited || end.code != step.exit_code) {
    faults->push_back({step.exit_line, step_name + "expected exit code " + std::to_string(step.exit_code) +
                                           ", the program ended with " + DescribeEnd(end) + "\nstdout:\n" +
                                           Capped(ShowAsCaseLines(out)) + "stderr:\n" + Capped(err)});
  }
  // Nothing is ever written to standard error; a sanitizer report lands there too.
  if (!err.empty() && end.started)
    faults->push_back({step.line, step_name + "the program wrote to stderr:\n" + Capped(err)});
  if (step.stdout_bytes) {
    size_t before_count = faults->size();
    CheckStdout(step, out, faults);
    if (faults->size() != before_count) faults->back().message.insert(0, step_name);
  }
  for (const JournalCheck& check : step.journals) {
    size_t before_count = faults->size();
    CheckJournal(check, journal, faults);
    if (faults->size() != before_count) faults->back().message.insert(0, step_name);
  }
  if (step.saved == CaseStep::Saved::Unchanged) {
    std::string after;
    bool exists_after = ReadWholeFile(desktop_path, &after);
    if (exists_after != existed_before)
      faults->push_back({step.saved_line, step_name + (existed_before ? "the desktop file is gone after the run"
                                                                      : "the run created the desktop file")});
    else if (after != before)
      faults->push_back({step.saved_line, step_name + "the desktop file changed; it now holds:\n" + Capped(after)});
  } else if (step.saved == CaseStep::Saved::Json) {
    size_t before_count = faults->size();
    CheckSavedJson(step, desktop_path, faults);
    if (faults->size() != before_count) faults->back().message.insert(0, step_name);
  }
}

}  // namespace

std::vector<std::string> SelectJournalLines(const std::string& journal, const std::vector<std::string>& names) {
  bool all = std::find(names.begin(), names.end(), "*") != names.end();
  bool denied = std::find(names.begin(), names.end(), "!") != names.end();
  std::vector<std::string> picked;
  for (const std::string& line : SplitLines(journal)) {
    if (all || (denied && !line.empty() && line[0] == '!')) {
      picked.push_back(line);
      continue;
    }
    size_t paren = line.find('(');
    if (paren != std::string::npos && std::find(names.begin(), names.end(), line.substr(0, paren)) != names.end())
      picked.push_back(line);
  }
  return picked;
}

std::vector<CaseFault> RunTestCase(const TestCase& test_case, const CaseRunSettings& settings) {
  std::vector<CaseFault> faults;
  TempFolder folder;
  if (folder.path.empty()) return {{test_case.line, "cannot make a temporary folder"}};
  std::string desktop_path = folder.path + "/" + kDesktopName;
  if (test_case.desktop == DesktopSource::File) {
    std::string bytes;
    if (!ReadWholeFile(settings.desktops_dir + "/" + test_case.desktop_text, &bytes))
      return {{test_case.line, "cannot read the desktop file " + settings.desktops_dir + "/" + test_case.desktop_text}};
    WriteWholeFile(desktop_path, bytes);
  } else if (test_case.desktop == DesktopSource::Inline) {
    WriteWholeFile(desktop_path, test_case.desktop_text);
  }
  for (size_t i = 0; i < test_case.steps.size(); ++i)
    RunStep(test_case, test_case.steps[i], i, folder.path, desktop_path, settings, &faults);
  return faults;
}
