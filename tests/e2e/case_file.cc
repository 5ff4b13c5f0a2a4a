// Reading the end-to-end case format; every fault names the file and the line,
// so that a broken case can never pass for a working one.
#include "case_file.h"

#include <cstdio>
#include <set>

namespace {

// The largest repeat count `{N}` accepted: big enough for any buffer the program has.
constexpr unsigned long kMaxRepeat = 10000000;

// Which key the following `|` lines belong to.
enum class Block { None, Stdout, Journal, Saved, Desktop };

// True for the blanks that separate words and pad key values.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text with leading and trailing blanks removed.
std::string Trim(const std::string& s) {
  // The bounds b and e close in from both ends and stop when they meet, so a text of blanks alone
  // gives an empty string.
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The value of a hexadecimal digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Collects one file's cases, line by line.
struct Parser {
  std::string path;
  CaseFileContents out;
  // Both pointers lead into out: current to the last case, step to the last step of that case.
  // Growing either vector can move its elements, so the pointers are set again right after each
  // emplace_back. A copy of the Parser would still point into the old one.
  TestCase* current = nullptr;
  CaseStep* step = nullptr;
  Block block = Block::None;
  // The lines are kept without their leading '|', just as written; escapes are decoded only for
  // stdout, when the block closes.
  std::vector<std::string> block_lines;
  // The line of the key that opened the block; 0 until the first block.
  int block_line = 0;
  std::set<std::string> names;
  // Cleared by BeginStep, so args: may come again after a ---. The keys env: and journal: are left
  // out of the check because a step may hold several of each.
  std::set<std::string> step_keys;  // keys given once per step, to catch a repeat

  // Records the first fault; later lines are not read.
  bool Fail(int line, const std::string& what) {
    // The false result lets a caller end with "return Fail(...)", and it travels up through Line
    // to ParseCaseFile, which then stops.
    if (out.error.empty()) out.error = path + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  // Turns the collected `|` lines into the value of the key that opened them.
  bool CloseBlock() {
    Block b = block;
    // The state goes back to None first, since the block is over whether or not its lines prove
    // valid.
    block = Block::None;
    std::string joined;
    for (const std::string& l : block_lines) joined += l + "\n";
    switch (b) {
      case Block::None:
        break;
      // With no '|' lines the value becomes an empty string, which is still a check: the program
      // must print nothing. Only a step without the key leaves stdout_bytes absent.
      case Block::Stdout: {
        std::string bytes;
        for (size_t i = 0; i < block_lines.size(); ++i) {
          std::string text, error;
          bool no_newline = false;
          if (!UnescapeCaseText(block_lines[i], true, &text, &no_newline, &error))
            return Fail(block_line + 1 + (int)i, error);
          if (no_newline && i + 1 != block_lines.size())
            return Fail(block_line + 1 + (int)i, "\\c is allowed only on the last stdout line");
          bytes += text;
          if (!no_newline) bytes += '\n';
        }
        step->stdout_bytes = bytes;
        break;
      }
      case Block::Journal:
        // Key appended this check when it opened the block, so back() is the right one. No '|'
        // lines are allowed here and mean that no such calls are expected.
        step->journals.back().lines = block_lines;
        break;
      case Block::Saved:
        if (block_lines.empty()) return Fail(block_line, "saved: needs 'unchanged' or '|' lines of JSON");
        step->saved = CaseStep::Saved::Json;
        step->saved_json = joined;
        break;
      case Block::Desktop:
        if (block_lines.empty())
          return Fail(block_line, "desktop: needs a file name, 'sample', 'missing' or '|' lines of JSON");
        current->desktop = DesktopSource::Inline;
        current->desktop_text = joined;
        break;
    }
    block_lines.clear();
    return true;
  }

  // Checks that the step just ended can be run.
  bool EndStep() {
    // Line numbers start at 1, so 0 can stand for an exit: key that was not given.
    if (step && step->exit_line == 0) return Fail(step->line, "step has no exit: key");
    // The desktop is settled by the time any step ends: desktop: is accepted only in the first
    // step, and Line closes an open desktop block before it calls EndStep.
    if (step && step->saved != CaseStep::Saved::NotChecked && current->desktop == DesktopSource::Sample)
      return Fail(step->saved_line, "saved: needs a desktop file, and the sample desktop has none");
    return true;
  }

  // Opens a new step of the current case.
  void BeginStep(int line) {
    current->steps.emplace_back();
    step = &current->steps.back();
    step->line = line;
    step_keys.clear();
  }

  // Takes one `key: value` line of a step.
  bool Key(int line, const std::string& key, const std::string& value) {
    bool once = key == "args" || key == "exit" || key == "stdout" || key == "saved";
    if (once && !step_keys.insert(key).second) return Fail(line, key + ": given twice in one step");
    if (key == "desktop") {
      // A case has exactly one step until its first ---, so a larger count means that the key
      // comes too late. It also means that the step_keys of this one step are enough to catch a
      // repeat.
      if (current->steps.size() != 1) return Fail(line, "desktop: belongs before the first ---");
      if (!step_keys.insert(key).second) return Fail(line, "desktop: given twice");
      if (value.empty()) {
        block = Block::Desktop;
        block_line = line;
      } else if (value == "sample") {
        current->desktop = DesktopSource::Sample;
      } else if (value == "missing") {
        current->desktop = DesktopSource::Missing;
      } else {
        // The value is not empty here, as that case opened a block above, so value[0] is a real
        // character.
        if (value.find('/') != std::string::npos || value[0] == '.')
          return Fail(line, "desktop: names a file in desktops/, without a folder");
        current->desktop = DesktopSource::File;
        current->desktop_text = value;
      }
    } else if (key == "env") {
      // The name ends at the first '=', so the value may hold more of them: A=b=c sets A to "b=c".
      // Nothing after the '=' gives an empty value.
      size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return Fail(line, "env: needs NAME=VALUE");
      std::string name = value.substr(0, eq);
      for (char c : name)
        if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
          return Fail(line, "env: '" + name + "' is not a variable name");
      if (name == "PMSIM_JOURNAL") return Fail(line, "env: PMSIM_JOURNAL is the runner's own");
      step->env.emplace_back(name, value.substr(eq + 1));
    } else if (key == "args") {
      std::string error;
      if (!SplitCaseArgs(value, &step->args, &error)) return Fail(line, "args: " + error);
    } else if (key == "exit") {
      // The order matters: std::stoi throws on text without a number or out of range, so it runs
      // only once the value is known to be one to three digits. Then 255 passes and 256 is
      // refused.
      if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(value) > 255)
        return Fail(line, "exit: needs a number from 0 to 255");
      step->exit_code = std::stoi(value);
      step->exit_line = line;
    } else if (key == "stdout") {
      if (!value.empty()) return Fail(line, "stdout: takes '|' lines, not a value");
      step->stdout_line = line;
      block = Block::Stdout;
      block_line = line;
    } else if (key == "journal") {
      JournalCheck check;
      check.line = line;
      std::string word;
      // The loop runs one position past the end, where the end counts as a blank, so that the last
      // name is stored too.
      for (size_t i = 0; i <= value.size(); ++i) {
        if (i == value.size() || IsBlank(value[i])) {
          if (!word.empty()) check.names.push_back(word);
          word.clear();
        } else {
          word += value[i];
        }
      }
      if (check.names.empty()) return Fail(line, "journal: needs the names of calls, '!' or '*'");
      step->journals.push_back(check);
      block = Block::Journal;
      block_line = line;
    } else if (key == "saved") {
      step->saved_line = line;
      if (value == "unchanged") {
        step->saved = CaseStep::Saved::Unchanged;
      } else if (value.empty()) {
        block = Block::Saved;
        block_line = line;
      } else {
        return Fail(line, "saved: needs 'unchanged' or '|' lines of JSON");
      }
    } else {
      return Fail(line, "unknown key '" + key + ":'");
    }
    return true;
  }

  // Takes one line of the file.
  bool Line(int line, const std::string& text) {
    // This test comes before those for blank lines, comments and keys, so a block line may hold
    // anything after its '|', for example "|# text" or "|===".
    if (!text.empty() && text[0] == '|') {
      if (block == Block::None) return Fail(line, "a '|' line that follows no desktop:, stdout:, journal: or saved: key");
      block_lines.push_back(text.substr(1));
      return true;
    }
    // The block must be closed while step still points to the step that opened it, before
    // BeginStep moves on. Blank lines and # lines also get here, so they end a block, and a '|'
    // line after one of them is a fault.
    if (!CloseBlock()) return false;
    if (text.find('\r') != std::string::npos) return Fail(line, "carriage return in the file (case files use line feeds only)");
    if (Trim(text).empty() || text[0] == '#') return true;
    if (text.compare(0, 3, "===") == 0) {
      // The last step of the previous case is checked before a new case is added, while current
      // and step still belong to it.
      if (current && !EndStep()) return false;
      std::string name = Trim(text.substr(3));
      if (name.empty()) return Fail(line, "=== needs a case name");
      if (!names.insert(name).second) return Fail(line, "case '" + name + "' is given twice in this file");
      out.cases.emplace_back();
      current = &out.cases.back();
      current->file = path;
      current->name = name;
      current->line = line;
      // The === line also opens the first step, so a case with one run needs no ---.
      BeginStep(line);
      return true;
    }
    if (!current) return Fail(line, "text before the first === line");
    if (Trim(text) == "---") {
      if (!EndStep()) return false;
      BeginStep(line);
      return true;
    }
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return Fail(line, "expected 'key: value', '---', '===' or '|'");
    std::string key = text.substr(0, colon);
    // A blank before the colon is refused, which also rules out an indented key such as " exit:
    // 0".
    if (key.find_first_of(" \t") != std::string::npos) return Fail(line, "expected 'key: value', '---', '===' or '|'");
    return Key(line, key, Trim(text.substr(colon + 1)));
  }
};

// Appends one byte in case escapes; `one_line` also escapes line feeds and quotes.
void AppendEscaped(std::string* out, unsigned char c, bool one_line) {
  char buf[8];
  if (c == '\\') *out += "\\\\";
  else if (c == '\t') *out += "\\t";
  else if (c == '\r') *out += "\\r";
  else if (c == '\a') *out += "\\a";
  else if (c == '\n' && one_line) *out += "\\n";
  else if (c == '"' && one_line) *out += "\\\"";
  else if (c >= 0x20 && c <= 0x7E) *out += (char)c;
  else {
    // The byte is unsigned, so values above 0x7F print as two digits, and the four characters with
    // their terminator fit buf.
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    *out += buf;
  }
}

// Escapes one stretch of bytes; long runs of one byte become `\xNN{N}`, and
// blanks at the end become `\x20` so that they can be seen.
std::string EscapeRun(const std::string& bytes, bool one_line) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t j = i;
    while (j < bytes.size() && bytes[j] == bytes[i]) ++j;
    unsigned char c = (unsigned char)bytes[i];
    // The run reaches the end of the bytes, so these blanks would be invisible: "ab" and two
    // blanks give ab\x20{2}, and a single one gives \x20.
    bool trailing_blank = c == ' ' && j == bytes.size();
    // Runs of escaped bytes (frame lines) read better counted; printable text only
    // when it is very long.
    bool printable = c >= 0x20 && c <= 0x7E && c != '\\';
    // Four tabs become \x09{4} while three stay \t\t\t; a run of letters is counted only from 40
    // on. A backslash counts as escaped, since it takes two characters.
    if (j - i >= (printable ? 40u : 4u) || trailing_blank) {
      char buf[32];
      if (j - i == 1) std::snprintf(buf, sizeof buf, "\\x%02X", c);
      else std::snprintf(buf, sizeof buf, "\\x%02X{%zu}", c, j - i);
      out += buf;
    } else {
      for (size_t k = i; k < j; ++k) AppendEscaped(&out, c, one_line);
    }
    i = j;
  }
  return out;
}

}  // namespace

bool UnescapeCaseText(const std::string& text, bool allow_no_newline, std::string* out,
                      bool* no_newline, std::string* error) {
  out->clear();
  if (no_newline) *no_newline = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *out += text[i];
      continue;
    }
    if (i + 1 >= text.size()) {
      *error = "a lone backslash at the end (write \\\\ for one)";
      return false;
    }
    char e = text[++i];
    unsigned char byte;
    switch (e) {
      case '\\': byte = '\\'; break;
      case '"': byte = '"'; break;
      case 'a': byte = '\a'; break;
      case 't': byte = '\t'; break;
      case 'r': byte = '\r'; break;
      case 'n': byte = '\n'; break;
      case 'x': {
        // Each digit is looked up only if it lies inside the text; otherwise -1 leads to the error
        // below.
        int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "\\x needs two hexadecimal digits";
          return false;
        }
        byte = (unsigned char)(hi * 16 + lo);
        i += 2;
        break;
      }
      case 'c':
        // Without allow_no_newline the test fails at once, so no_newline may be null in that case;
        // a caller that allows \c must pass a real pointer.
        if (!allow_no_newline || i + 1 != text.size()) {
          *error = "\\c is allowed only at the end of a stdout line";
          return false;
        }
        *no_newline = true;
        return true;
      default:
        *error = std::string("unknown escape \\") + e;
        return false;
    }
    unsigned long count = 1;
    // Only an escape can be repeated: \x41{3} gives AAA, but A{3} stays as it is. A literal '{'
    // right after an escape has to be written \x7B.
    if (i + 1 < text.size() && text[i + 1] == '{') {
      size_t close = text.find('}', i + 2);
      std::string digits = close == std::string::npos ? "" : text.substr(i + 2, close - i - 2);
      // A missing '}' leaves digits empty and is refused here. The limit of eight digits comes
      // before std::stoul, so the conversion cannot overflow.
      if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789") != std::string::npos ||
          std::stoul(digits) < 1 || std::stoul(digits) > kMaxRepeat) {
        *error = "a repeat {N} needs a count from 1 to " + std::to_string(kMaxRepeat);
        return false;
      }
      count = std::stoul(digits);
      // The loop's ++i then steps past the '}'.
      i = close;
    }
    out->append(count, (char)byte);
  }
  return true;
}

bool SplitCaseArgs(const std::string& text, std::vector<std::string>* words, std::string* error) {
  size_t i = 0;
  while (true) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) return true;
    std::string word;
    // Quoted pieces and bare characters all add to the same word until a blank outside quotes: a'b
    // c'd is the one word "ab cd", and '' alone is an empty argument.
    while (i < text.size() && !IsBlank(text[i])) {
      if (text[i] == '\'') {
        size_t close = text.find('\'', i + 1);
        if (close == std::string::npos) {
          *error = "a ' that is not closed";
          return false;
        }
        word += text.substr(i + 1, close - i - 1);
        i = close + 1;
      } else if (text[i] == '"') {
        // A backslash skips the character after it, so \" does not close the string. The skip can
        // carry j past the end, which the >= below catches.
        size_t j = i + 1;
        while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
        if (j >= text.size()) {
          *error = "a \" that is not closed";
          return false;
        }
        std::string piece;
        if (!UnescapeCaseText(text.substr(i + 1, j - i - 1), false, &piece, nullptr, error)) return false;
        word += piece;
        i = j + 1;
      } else {
        word += text[i++];
      }
    }
    words->push_back(word);
  }
}

std::string EscapeCaseBytes(const std::string& bytes) { return EscapeRun(bytes, true); }

std::string ShowAsCaseLines(const std::string& bytes) {
  if (bytes.empty()) return "(nothing)\n";
  std::string out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t nl = bytes.find('\n', start);
    if (nl == std::string::npos) {
      // Bytes that do not end in a line feed are marked with \c: "a", a line feed and "b" show as
      // |a and |b\c. When the last byte is a line feed, the loop ends without this branch.
      out += "|" + EscapeRun(bytes.substr(start), false) + "\\c\n";
      break;
    }
    out += "|" + EscapeRun(bytes.substr(start, nl - start), false) + "\n";
    start = nl + 1;
  }
  return out;
}

CaseFileContents ParseCaseFile(const std::string& path, const std::string& text) {
  Parser p;
  p.path = path;
  int line = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    // A last line without a line feed still counts; start then lies past the end and the loop
    // stops.
    if (nl == std::string::npos) nl = text.size();
    // After a fault the cases read so far are returned along with the error, so a caller must look
    // at error before using them.
    if (!p.Line(++line, text.substr(start, nl - start))) return p.out;
    start = nl + 1;
  }
  // No further line comes to close the last block or end the last step, so both are done here, the
  // block first because EndStep checks what it stores.
  if (!p.CloseBlock()) return p.out;
  if (p.current && !p.EndStep()) return p.out;
  return p.out;
}
