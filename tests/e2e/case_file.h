// End-to-end case files: the cases/*.case table format of tests/e2e/README.md,
// read into plain records that the case runner carries out.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Where a case takes its desktop file from.
enum class DesktopSource {
  Sample,   // PMSIM_DESKTOP unset: the built-in sample desktop
  Missing,  // PMSIM_DESKTOP names a file that does not exist
  File,     // a copy of desktops/<name>
  Inline,   // a copy of the JSON text written in the case
};

// One journal check: the lines of the named calls, exactly and in order.
struct JournalCheck {
  std::vector<std::string> names;  // call names, "!" for denied writes, "*" for all
  std::vector<std::string> lines;  // the expected journal lines, as written
  int line = 0;                    // the line of the `journal:` key
};

// One run of the program and what it must do.
struct CaseStep {
  int line = 0;  // the first line of the step (the `===` or `---` line)
  std::vector<std::pair<std::string, std::string>> env;  // NAME, VALUE in case order
  std::vector<std::string> args;                          // argv[1..]
  int exit_line = 0;                                      // 0: no `exit:` given
  int exit_code = 0;
  std::optional<std::string> stdout_bytes;  // absent: not checked
  int stdout_line = 0;
  std::vector<JournalCheck> journals;
  enum class Saved { NotChecked, Unchanged, Json } saved = Saved::NotChecked;
  std::string saved_json;  // for Saved::Json: the expected file as JSON text
  int saved_line = 0;
};

// One `=== name` case: a desktop and the steps run one after the other on it.
struct TestCase {
  std::string file;  // the case file's path
  std::string name;  // as written after `===`
  int line = 0;      // the `===` line
  DesktopSource desktop = DesktopSource::Sample;
  std::string desktop_text;  // File: the file name under desktops/; Inline: the JSON text
  std::vector<CaseStep> steps;
};

// The cases of one file, or the first fault that made the file unreadable.
struct CaseFileContents {
  std::vector<TestCase> cases;
  std::string error;  // "FILE:LINE: what is wrong"; empty when the file is sound
};

// Reads the text of a case file; `path` is used in case records and error messages.
CaseFileContents ParseCaseFile(const std::string& path, const std::string& text);

// Decodes the escapes of a stdout line or a double-quoted argument; `allow_no_newline`
// admits a final `\c`, reported through *no_newline. Returns false with *error set
// on a bad escape.
bool UnescapeCaseText(const std::string& text, bool allow_no_newline, std::string* out,
                      bool* no_newline, std::string* error);

// Splits an `args:` value into words: '...' literal, "..." with escapes, bare words
// split at blanks; adjacent pieces without blanks between them form one word.
bool SplitCaseArgs(const std::string& text, std::vector<std::string>* words, std::string* error);

// Shows bytes in the escapes of the case format, as `|` lines ready to paste into a case.
std::string ShowAsCaseLines(const std::string& bytes);

// Shows bytes on one line in the escapes of the case format.
std::string EscapeCaseBytes(const std::string& bytes);
