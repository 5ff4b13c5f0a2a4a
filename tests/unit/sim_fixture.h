// Test helper: runs the simulated PM on a desktop given as JSON text, in a
// fresh temporary directory, and reads back what the run left behind.
//
//   SimSession sim(R"({"windows":[{"text":"Notes"}]})");  // PM started
//   ... code under test ...
//   sim.Stop();                       // queue destroyed, PM ended, desktop saved
//   sim.JournalLines("WinPostMsg");   // journal lines of that call
//   sim.SavedDesktop();               // the desktop file's text now
//   TakeSimError(&id);                // the last PM error's message (and id), cleared
//
// The temporary files are removed, and PMSIM_DESKTOP / PMSIM_JOURNAL put back
// as they were, when the session goes out of scope.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pm/pm.h"
#include "support/test_files.h"

// Takes the last PM error through WinGetErrorInfo and WinFreeErrorInfo:
// returns its first message and stores its id (0 and "" when none is recorded).
inline std::string TakeSimError(ERRORID* id = nullptr) {
  PERRINFO info = WinGetErrorInfo(0);
  if (id) *id = info ? info->idError : 0;
  if (!info) return "";
  const char* base = reinterpret_cast<const char*>(info);
  USHORT offset;
  std::memcpy(&offset, base + info->offaoffszMsg, sizeof offset);
  std::string message = base + offset;
  WinFreeErrorInfo(info);
  return message;
}

class SimSession {
 public:
  // Writes desktopJson to a fresh file, points the simulation at it and at a
  // fresh journal, and starts PM: WinInitialize(0), then WinCreateMsgQueue.
  explicit SimSession(const std::string& desktopJson) {
    SaveEnv("PMSIM_DESKTOP", &oldDesktop_, &hadDesktop_);
    SaveEnv("PMSIM_JOURNAL", &oldJournal_, &hadJournal_);
    dir_ = folder_.path.empty() ? "/tmp" : folder_.path;
    desktopPath_ = dir_ + "/desktop.json";
    journalPath_ = dir_ + "/journal.log";
    WriteWholeFile(desktopPath_, desktopJson);
    setenv("PMSIM_DESKTOP", desktopPath_.c_str(), 1);
    setenv("PMSIM_JOURNAL", journalPath_.c_str(), 1);
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    running_ = true;
  }

  // Ends PM if the test did not, removes the files and restores the environment.
  ~SimSession() {
    if (running_) Stop();
    RestoreEnv("PMSIM_DESKTOP", oldDesktop_, hadDesktop_);
    RestoreEnv("PMSIM_JOURNAL", oldJournal_, hadJournal_);
  }

  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  // Ends PM (WinDestroyMsgQueue, WinTerminate: this saves a changed desktop);
  // returns what WinTerminate returned.
  BOOL Stop() {
    running_ = false;
    WinDestroyMsgQueue(hmq_);
    return WinTerminate(hab_);
  }

  // The journal lines so far, without line ends; with a call name, only the
  // lines of that call ("!" for the denied-write lines).
  std::vector<std::string> JournalLines(const std::string& call = "") const {
    std::vector<std::string> lines;
    std::ifstream in(journalPath_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (call.empty() || line.rfind(call == "!" ? "!" : call + "(", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  // Empties the journal, so that later lines are only those of the code under test.
  void ClearJournal() const { std::ofstream(journalPath_, std::ios::binary | std::ios::trunc); }

  // The text of the desktop file as it is now (after Stop: as saved).
  std::string SavedDesktop() const { return FileText(desktopPath_); }

  HAB hab() const { return hab_; }
  HMQ hmq() const { return hmq_; }
  const std::string& desktopPath() const { return desktopPath_; }
  const std::string& journalPath() const { return journalPath_; }

 private:
  static void SaveEnv(const char* name, std::string* value, bool* had) {
    const char* v = std::getenv(name);
    *had = v != nullptr;
    if (v) *value = v;
  }
  static void RestoreEnv(const char* name, const std::string& value, bool had) {
    if (had) setenv(name, value.c_str(), 1);
    else unsetenv(name);
  }

  TempFolder folder_{"simtest"};  // removed, with the files, after the rest
  std::string dir_, desktopPath_, journalPath_;
  std::string oldDesktop_, oldJournal_;
  bool hadDesktop_ = false, hadJournal_ = false;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  bool running_ = false;
};
