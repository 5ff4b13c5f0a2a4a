// The files and folders that the tests make and read for themselves.
#pragma once

#include <string>

// The bytes of a file, or false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes);

// The bytes of a file, or "" when it cannot be read.
std::string FileText(const std::string& path);

// Writes the bytes as the whole file; false when it cannot.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// A fresh folder under TMPDIR (or /tmp), named after name, that is removed
// with everything in it when the object goes.
struct TempFolder {
  std::string path;  // empty when it could not be made
  explicit TempFolder(const char* name = "tembrial-e2e");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // The path of a file in the folder.
  std::string operator/(const std::string& file) const { return path + "/" + file; }
};
