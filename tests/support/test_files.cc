// Whole-file reads and writes, and folders that go when the test ends.
#include "support/test_files.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // An empty file sets the fail bit on s, not on in, so it still gives "" and true.
  s << in.rdbuf();
  *bytes = s.str();
  return !in.bad();
}

std::string FileText(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, &bytes) ? bytes : "";
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  // Closing flushes what is still buffered, so a write error that shows only then is counted in
  // the result.
  out.close();
  return !out.fail();
}

TempFolder::TempFolder(const char* name) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + name + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer that ends
  // in a zero byte.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path = buf.data();
}

TempFolder::~TempFolder() {
  if (path.empty()) return;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}
