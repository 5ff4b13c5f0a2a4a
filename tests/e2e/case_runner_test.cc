// The case runner itself: that it reads the case format as written, refuses a
// broken case file with its line, and that every check catches a wrong run.
// The runs here use /bin/sh as a stand-in program that plays the simulation's
// part (writing the journal and the desktop file) from a script in the case.
#include <gtest/gtest.h>

#include "case_file.h"
#include "case_run.h"

namespace {

// Parses a case file text that must be sound.
std::vector<TestCase> Parse(const std::string& text) {
  // The name given here becomes the start of an error text such as "t.case:3: ...", which the
  // table of broken files below relies on. A parse error is recorded with EXPECT, not ASSERT,
  // because a function that returns a value cannot use ASSERT. The caller therefore still gets the
  // cases back and must check their number before indexing.
  CaseFileContents c = ParseCaseFile("t.case", text);
  EXPECT_EQ(c.error, "");
  return c.cases;
}

// Runs the single case of a text with /bin/sh as the program.
std::vector<CaseFault> RunWithShell(const std::string& text, int timeout_ms = 20000) {
  std::vector<TestCase> cases = Parse(text);
  if (cases.size() != 1) return {{0, "the test's case text is not one case"}};
  CaseRunSettings settings;
  settings.program = "/bin/sh";
  // The cases run through here bring their desktop inline, declare it missing or have none, so no
  // file is looked up in this folder.
  settings.desktops_dir = "/nonexistent";
  settings.timeout_ms = timeout_ms;
  return RunTestCase(cases[0], settings);
}

// All fault messages of a run, for a failure message of the test itself.
std::string Show(const std::vector<CaseFault>& faults) {
  std::string s;
  for (const CaseFault& f : faults) s += "line " + std::to_string(f.line) + ": " + f.message + "\n";
  return s;
}

// The text is C++ string pieces, so a doubled backslash here is a single one in the case file:
// "\\x20{2}" reaches the parser as \x20{2}.
TEST(CaseFile, ReadsKeysStepsAndEscapes) {
  std::vector<TestCase> cases = Parse(
      "# comment\n"
      "\n"
      "=== first-case\n"
      "desktop:\n"
      "|{\"windows\": [{\"text\": \"A\\u00c4\"}]}\n"
      "env: TEMBRIAL_NO_POPUPS=\n"
      "env: X=a=b\n"
      "args: DUMP+ 'Notes *' \"a\\tb\\x41{3}\" pre'mid'\"post\" ''\n"
      "exit: 0\n"
      "stdout:\n"
      "|x\\x20{2}\\\\y\n"
      "|{2}\\a\n"
      "|last\\c\n"
      "journal: WinPostMsg !\n"
      "|WinPostMsg(0x80000001, 0x00000001, 0x00000000, 0x00000000) = 1\n"
      "---\n"
      "args:\n"
      "exit: 7\n"
      "saved: unchanged\n"
      "=== second\n"
      "desktop: missing\n"
      "exit: 200\n"
      "stdout:\n");
  // The checks below index cases[0] and cases[1], so a wrong count has to end the test here.
  ASSERT_EQ(cases.size(), 2u);
  const TestCase& a = cases[0];
  EXPECT_EQ(a.name, "first-case");
  EXPECT_EQ(a.line, 3);
  EXPECT_EQ(a.desktop, DesktopSource::Inline);
  EXPECT_EQ(a.desktop_text, "{\"windows\": [{\"text\": \"A\\u00c4\"}]}\n");  // JSON escapes kept for the JSON reader
  ASSERT_EQ(a.steps.size(), 2u);
  const CaseStep& s = a.steps[0];
  // Only the first '=' splits name from value, so X=a=b sets X to "a=b". A name with nothing after
  // the '=' is kept with an empty value.
  EXPECT_EQ(s.env, (std::vector<std::pair<std::string, std::string>>{{"TEMBRIAL_NO_POPUPS", ""}, {"X", "a=b"}}));
  // Quoted and bare pieces that touch join into one argument, so pre'mid'"post" becomes
  // premidpost. Double quotes decode escapes, with \x41{3} giving AAA, and '' still counts as an
  // argument.
  EXPECT_EQ(s.args, (std::vector<std::string>{"DUMP+", "Notes *", "a\tbAAA", "premidpost", ""}));
  EXPECT_EQ(s.exit_code, 0);
  // The value is optional so that a step without stdout: differs from one that expects no output.
  // It must be present before the next check dereferences it.
  ASSERT_TRUE(s.stdout_bytes.has_value());
  EXPECT_EQ(*s.stdout_bytes, std::string("x  \\y\n{2}\a\nlast"));  // {N} counts only after an escape
  ASSERT_EQ(s.journals.size(), 1u);
  EXPECT_EQ(s.journals[0].names, (std::vector<std::string>{"WinPostMsg", "!"}));
  EXPECT_EQ(s.journals[0].lines.size(), 1u);
  // An args: key with nothing after it means zero arguments, unlike the '' above, which passes one
  // empty argument.
  EXPECT_EQ(a.steps[1].args.size(), 0u);
  EXPECT_EQ(a.steps[1].exit_code, 7);
  EXPECT_EQ(a.steps[1].saved, CaseStep::Saved::Unchanged);
  EXPECT_EQ(cases[1].desktop, DesktopSource::Missing);
  EXPECT_EQ(*cases[1].steps[0].stdout_bytes, "");  // stdout: with no lines expects no output
}

TEST(CaseFile, RefusesBrokenFilesWithTheLine) {
  struct Bad {
    const char* text;
    const char* error;
  } table[] = {
      {"exit: 0\n", "t.case:1: text before the first === line"},
      {"=== a\nargs: x\n", "t.case:1: step has no exit: key"},
      {"=== a\nexit: 0\n---\n", "t.case:3: step has no exit: key"},
      {"=== a\nexit: 0\nexit: 1\n", "t.case:3: exit: given twice in one step"},
      {"=== a\nexit: 256\n", "t.case:2: exit: needs a number from 0 to 255"},
      {"=== a\nexit: -1\n", "t.case:2: exit: needs a number"},
      {"=== a\nexits: 0\n", "t.case:2: unknown key 'exits:'"},
      {"=== a\nexit: 0\n|stray\n", "t.case:3: a '|' line that follows no"},
      {"=== a\nexit: 0\nstdout:\n|ok\n\n|late\n", "t.case:6: a '|' line that follows no"},
      {"=== a\nexit: 0\nstdout:\n|\\q\n", "t.case:4: unknown escape \\q"},
      {"=== a\nexit: 0\nstdout:\n|\\x4\n", "t.case:4: \\x needs two hexadecimal digits"},
      {"=== a\nexit: 0\nstdout:\n|\\c\n|more\n", "t.case:4: \\c is allowed only on the last stdout line"},
      {"=== a\nexit: 0\nstdout:\n|a\\cb\n", "t.case:4: \\c is allowed only at the end"},
      {"=== a\nexit: 0\nstdout:\n|\\x41{0}\n", "t.case:4: a repeat {N} needs a count"},
      {"=== a\nexit: 0\nstdout:\n|\\x41{2\n", "t.case:4: a repeat {N} needs a count"},
      {"=== a\nexit: 0\nstdout:\n|trailing\\\n", "t.case:4: a lone backslash"},
      {"=== a\nargs: 'open\nexit: 0\n", "t.case:2: args: a ' that is not closed"},
      {"=== a\nargs: \"open\\\"\nexit: 0\n", "t.case:2: args: a \" that is not closed"},
      {"=== a\nargs: \"\\c\"\nexit: 0\n", "t.case:2: args: \\c is allowed only"},
      {"=== a\nenv: =x\nexit: 0\n", "t.case:2: env: needs NAME=VALUE"},
      {"=== a\nenv: A B=x\nexit: 0\n", "t.case:2: env: 'A B' is not a variable name"},
      {"=== a\nenv: PMSIM_JOURNAL=/x\nexit: 0\n", "t.case:2: env: PMSIM_JOURNAL is the runner's own"},
      {"=== a\nexit: 0\nsaved: unchanged\n", "t.case:3: saved: needs a desktop file"},
      {"=== a\ndesktop: missing\nexit: 0\nsaved: maybe\n", "t.case:4: saved: needs 'unchanged'"},
      {"=== a\ndesktop: missing\nexit: 0\nsaved:\n", "t.case:4: saved: needs 'unchanged' or '|' lines"},
      {"=== a\nexit: 0\n---\ndesktop: x.json\nexit: 0\n", "t.case:4: desktop: belongs before the first ---"},
      {"=== a\ndesktop: ../x.json\nexit: 0\n", "t.case:2: desktop: names a file in desktops/"},
      {"=== a\nexit: 0\njournal:\n", "t.case:3: journal: needs the names"},
      {"=== a\nexit: 0\nstdout: text\n", "t.case:3: stdout: takes '|' lines"},
      {"=== a\nexit: 0\n=== a\nexit: 0\n", "t.case:3: case 'a' is given twice"},
      {"===\nexit: 0\n", "t.case:1: === needs a case name"},
      {"=== a\r\nexit: 0\n", "t.case:1: carriage return"},
      {"=== a\nexit 0\n", "t.case:2: expected 'key: value'"},
  };
  for (const Bad& bad : table) {
    CaseFileContents c = ParseCaseFile("t.case", bad.text);
    // Only as many characters as the wanted text has are compared, so a row may stop before the
    // message ends. A file that is wrongly accepted leaves an empty error, which does not match
    // either.
    EXPECT_EQ(c.error.compare(0, std::string(bad.error).size(), bad.error), 0)
        << "file:\n" << bad.text << "error: " << c.error << "\nwanted: " << bad.error;
  }
}

TEST(CaseFile, ShowsBytesAsPasteableLines) {
  std::string bytes = std::string("a\tb\\ \n") + std::string(20, '\xCD') + "\x07" + "\n0x00000000" +
                      std::string(50, '-') + "\nend";
  std::string shown = ShowAsCaseLines(bytes);
  // A space at the end of a line is written \x20 because it would be invisible. The runs of 20 and
  // 50 equal bytes shrink to an escape with a count, while the eight zeros of 0x00000000 stay
  // readable. The final \c says that no line feed follows "end".
  EXPECT_EQ(shown, "|a\\tb\\\\\\x20\n|\\xCD{20}\\a\n|0x00000000\\x2D{50}\n|end\\c\n");
  // What is shown reads back as the same bytes.
  CaseFileContents c = ParseCaseFile("t.case", "=== a\nexit: 0\nstdout:\n" + shown);
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(*c.cases[0].steps[0].stdout_bytes, bytes);
}

// Step 1 prints "bar||", so HOME and TEMBRIAL_NO_POPUPS reach the program empty or unset unless
// the case sets them. WinA must pick its two lines from around the others, and WinC, with no
// lines, expects none. The saved JSON is spaced differently from the expected text and still
// matches. Step 2 exits with 0 only if its journal exists and is empty at the start.
TEST(CaseRun, PassesARunThatDoesWhatTheCaseSays) {
  std::vector<CaseFault> faults = RunWithShell(R"(=== all-checks
desktop:
|{"windows": [{"text": "old"}]}
env: FOO=bar
args: -c 'printf "%s|%s|%s\t\n" "$FOO" "$HOME" "$TEMBRIAL_NO_POPUPS"; printf "%s %s\n" "$PMSIM_DESKTOP" "$PMSIM_JOURNAL"; printf "no newline"; J=$PMSIM_JOURNAL; echo "WinA(1) = 1" >>$J; echo "WinB(0x00000002) = 0" >>$J; echo "!denied write" >>$J; echo "WinA(3) = 1" >>$J; printf "{ \"windows\" : [ {\"text\":\"new\"} ] }" >"$PMSIM_DESKTOP"; exit 3'
exit: 3
stdout:
|bar||\t
|desktop.json step1.journal
|no newline\c
journal: WinA
|WinA(1) = 1
|WinA(3) = 1
journal: !
|!denied write
journal: WinC
saved:
|{"windows": [
|  {"text": "new"}]}
---
args: -c 'test -f "$PMSIM_JOURNAL" && ! test -s "$PMSIM_JOURNAL"'
exit: 0
stdout:
saved: unchanged
)");
  EXPECT_TRUE(faults.empty()) << Show(faults);
}

TEST(CaseRun, CatchesEveryKindOfWrongRun) {
  struct Wrong {
    const char* name;
    const char* text;
    int line;           // the case line the fault names
    const char* words;  // a piece of the fault message
  } table[] = {
      {"exit code", "=== a\nargs: -c 'exit 0'\nexit: 1\n", 3,
       "expected exit code 1, the program ended with exit code 0"},
      {"a signal", "=== a\nargs: -c 'kill -9 $$'\nexit: 0\n", 3, "killed by signal 9"},
      {"a hang", "=== a\nargs: -c 'sleep 30'\nexit: 0\n", 3, "did not end in time"},
      {"a wrong byte", "=== a\nargs: -c 'echo abc'\nexit: 0\nstdout:\n|abd\n", 4,
       "stdout differs at byte offset 2 (output line 1, column 3): expected \"d\\n\", got \"c\\n\""},
      {"a missing line feed", "=== a\nargs: -c 'printf abc'\nexit: 0\nstdout:\n|abc\n", 4,
       "stdout differs at byte offset 3 (output line 1, column 4): expected \"\\n\", got the end"},
      {"extra output", "=== a\nargs: -c 'printf \"ab\\ncd\"'\nexit: 0\nstdout:\n|ab\n", 4,
       "offset 3 (output line 2, column 1): expected the end, got \"cd\""},
      {"output where none is expected", "=== a\nargs: -c 'echo x'\nexit: 0\nstdout:\n", 4, "offset 0"},
      {"a journal line", "=== a\nargs: -c 'echo \"WinA(1) = 0\" >$PMSIM_JOURNAL'\nexit: 0\njournal: WinA\n|WinA(1) = 1\n",
       4, "journal lines of WinA differ at line 1"},
      {"a journal line too many",
       "=== a\nargs: -c 'echo \"WinA(1) = 1\" >$PMSIM_JOURNAL; echo \"WinA(1) = 1\" >>$PMSIM_JOURNAL'\nexit: "
       "0\njournal: WinA\n|WinA(1) = 1\n",
       4, "differ at line 2"},
      {"a file that changed", "=== a\ndesktop:\n|{}\nargs: -c 'echo \"{ }\" >$PMSIM_DESKTOP'\nexit: 0\nsaved: unchanged\n",
       6, "the desktop file changed"},
      {"a file that was made", "=== a\ndesktop: missing\nargs: -c 'echo {} >$PMSIM_DESKTOP'\nexit: 0\nsaved: unchanged\n",
       5, "the run created the desktop file"},
      {"a JSON value", "=== a\ndesktop:\n|{\"a\": 1}\nargs: -c 'echo \"{\\\"a\\\": 2}\" >$PMSIM_DESKTOP'\nexit: 0\nsaved:\n|{\"a\": 1}\n",
       6, "\"path\": \"/a\""},
      {"half a file", "=== a\ndesktop:\n|{\"a\": 1}\nargs: -c 'printf \"{\\\"a\\\": \" >$PMSIM_DESKTOP'\nexit: 0\nsaved:\n|{\"a\": 1}\n",
       6, "not valid JSON"},
      {"a broken expectation", "=== a\ndesktop:\n|{}\nargs: -c 'exit 0'\nexit: 0\nsaved:\n|{\n", 6,
       "saved: the expected lines are not valid JSON"},
      {"standard error", "=== a\nargs: -c 'echo oops >&2'\nexit: 0\n", 1, "the program wrote to stderr:\noops"},
      {"a second step", "=== a\nargs: -c 'exit 0'\nexit: 0\n---\nargs: -c 'exit 2'\nexit: 0\n", 6,
       "step 2: expected exit code 0"},
  };
  for (const Wrong& w : table) {
    // The limit of 300 ms lets the "a hang" row, which sleeps for 30 seconds, fail quickly. It
    // holds for the other rows too, so a script added here must finish well within it.
    std::vector<CaseFault> faults = RunWithShell(w.text, 300);
    bool found = false;
    // A run may report several faults, so one match is enough, but line and words must come from
    // the same fault.
    for (const CaseFault& f : faults) found |= f.line == w.line && f.message.find(w.words) != std::string::npos;
    EXPECT_TRUE(found) << w.name << ": no fault at line " << w.line << " with \"" << w.words << "\"; got:\n"
                       << Show(faults);
  }
}

}  // namespace
