// Registers one GoogleTest test per case of tests/e2e/cases/*.case, named
// E2E/<file>.<case>, each running the built program. A case file that cannot be
// read fails as a test of its own, naming the file and the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "case_file.h"
#include "case_run.h"
#include "process.h"
#include "support/test_files.h"

namespace {

// The cases folder and the program; the two variables let the runner be pointed
// at other cases or a stand-in program while it is worked on.
std::string CasesFolder() {
  const char* dir = std::getenv("TEMBRIAL_E2E_CASES");
  return dir && *dir ? dir : TEMBRIAL_SOURCE_DIR "/tests/e2e/cases";
}

// The program the cases run.
std::string ProgramPath() {
  const char* program = std::getenv("TEMBRIAL_E2E_PROGRAM");
  // Absolute, because each run starts in a folder of its own.
  return std::filesystem::absolute(program && *program ? program : TEMBRIAL_BINARY).string();
}

// The program that starts the program under test, for a build that does not
// run here by itself (Wine for the Windows build); empty: none.
std::string Launcher() {
  const char* launcher = std::getenv("TEMBRIAL_E2E_LAUNCHER");
  return launcher && *launcher ? std::filesystem::absolute(launcher).string() : "";
}

// Whether the program under test writes CR LF line ends (a Windows build).
bool CrlfLineEnds() {
  const char* crlf = std::getenv("TEMBRIAL_E2E_CRLF");
  return crlf && *crlf;
}

// The cases that cannot hold for the program under test, each with its reason:
// the file that TEMBRIAL_E2E_NOT_HERE names, one "FILE.CASE: reason" a line
// (FILE the case file's name without ".case"), '#' lines and blank lines aside.
struct NotHereList {
  std::map<std::string, std::string> reasons;  // "FILE.CASE" to the reason
  std::string path;
  std::string error;  // the list cannot be read or has a line without a reason
};

// Reads the list of cases that cannot hold here; empty when none is named.
NotHereList ReadNotHereList() {
  NotHereList list;
  const char* path = std::getenv("TEMBRIAL_E2E_NOT_HERE");
  if (!path || !*path) return list;
  list.path = path;
  std::string text;
  if (!ReadWholeFile(list.path, &text)) {
    list.error = list.path + ": cannot be read";
    return list;
  }
  size_t start = 0, number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    size_t colon = line.find(": ");
    if (colon == std::string::npos || colon == 0 || colon + 2 >= line.size()) {
      list.error = list.path + ":" + std::to_string(number) + ": not \"FILE.CASE: reason\"";
      return list;
    }
    list.reasons[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return list;
}

// A GoogleTest name: letters, digits and '_' only, because a '-' or '.' would
// make the filter that ctest runs each test with select nothing.
std::string TestName(const std::string& text) {
  std::string name;
  for (char c : text)
    name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
  return name.empty() ? "_" : name;
}

// A test that runs one case.
class CaseTest : public testing::Test {
 public:
  explicit CaseTest(TestCase c) : case_(std::move(c)) {}
  void TestBody() override {
    CaseRunSettings settings;
    settings.program = ProgramPath();
    settings.launcher = Launcher();
    settings.crlf_line_ends = CrlfLineEnds();
    settings.desktops_dir = std::filesystem::path(case_.file).parent_path().parent_path() / "desktops";
    for (const CaseFault& f : RunTestCase(case_, settings))
      ADD_FAILURE_AT(case_.file.c_str(), f.line) << "case '" << case_.name << "': " << f.message;
  }

 private:
  TestCase case_;
};

// A case that cannot hold for the program under test: skipped with the reason.
class NotHereCase : public testing::Test {
 public:
  explicit NotHereCase(std::string why) : why_(std::move(why)) {}
  void TestBody() override { GTEST_SKIP() << why_; }

 private:
  std::string why_;
};

// A test that fails with the reason a case file or folder cannot be used.
class BrokenCaseFile : public testing::Test {
 public:
  explicit BrokenCaseFile(std::string why) : why_(std::move(why)) {}
  void TestBody() override { ADD_FAILURE() << why_; }

 private:
  std::string why_;
};

// Reads every case file and registers its tests, before GoogleTest lists or runs any.
bool RegisterCaseFiles() {
  std::string folder = CasesFolder();
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".case") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  if (ec || files.empty()) {
    std::string why = "no case files in " + folder + (ec ? ": " + ec.message() : "");
    testing::RegisterTest("E2E", "cases_folder", nullptr, nullptr, __FILE__, __LINE__,
                          [why]() -> testing::Test* { return new BrokenCaseFile(why); });
    return true;
  }
  NotHereList not_here = ReadNotHereList();
  if (!not_here.error.empty()) {
    std::string why = "list of cases that cannot hold here: " + not_here.error;
    testing::RegisterTest("E2E", "not_here_list", nullptr, nullptr, __FILE__, __LINE__,
                          [why]() -> testing::Test* { return new BrokenCaseFile(why); });
  }
  std::set<std::string> listed_and_found;
  std::set<std::string> suites;
  for (const std::string& file : files) {
    std::string stem = std::filesystem::path(file).stem().string();
    std::string suite = "E2E/" + TestName(stem);
    std::string text;
    CaseFileContents contents;
    if (!ReadWholeFile(file, &text)) contents.error = file + ": cannot be read";
    else contents = ParseCaseFile(file, text);
    if (!suites.insert(suite).second && contents.error.empty())
      contents.error = file + ": its test names clash with another case file's";
    if (!contents.error.empty()) {
      std::string why = "malformed case file: " + contents.error;
      testing::RegisterTest(suite.c_str(), "case_file", nullptr, nullptr, file.c_str(), 1,
                            [why]() -> testing::Test* { return new BrokenCaseFile(why); });
      continue;
    }
    std::set<std::string> names;
    for (const TestCase& c : contents.cases) {
      std::string name = TestName(c.name);
      if (!names.insert(name).second) {
        std::string why = file + ":" + std::to_string(c.line) + ": case '" + c.name +
                          "' has the same test name as an earlier case (" + name + ")";
        testing::RegisterTest(suite.c_str(), (name + "_clash").c_str(), nullptr, nullptr, file.c_str(), c.line,
                              [why]() -> testing::Test* { return new BrokenCaseFile(why); });
        continue;
      }
      auto reason = not_here.reasons.find(stem + "." + c.name);
      if (reason != not_here.reasons.end()) {
        listed_and_found.insert(reason->first);
        std::string why = "cannot hold here: " + reason->second + " (" + not_here.path + ")";
        testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, file.c_str(), c.line,
                              [why]() -> testing::Test* { return new NotHereCase(why); });
        continue;
      }
      testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, file.c_str(), c.line,
                            [c]() -> testing::Test* { return new CaseTest(c); });
    }
  }
  // A listed case that no case file has any more: the list has gone stale.
  for (const auto& [listed, reason] : not_here.reasons) {
    if (listed_and_found.count(listed)) continue;
    std::string why = not_here.path + ": \"" + listed + "\" names no case";
    testing::RegisterTest("E2E", ("not_here_" + TestName(listed)).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [why]() -> testing::Test* { return new BrokenCaseFile(why); });
  }
  return true;
}

// Registration happens while the test binary starts, so that --gtest_list_tests
// (and with it ctest) sees every case.
const bool kRegistered = RegisterCaseFiles();

}  // namespace
