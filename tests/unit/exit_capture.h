// Test helper for code that ends the program: runs it in a death test and
// gives back what it wrote to standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// Runs body in a death test that must exit with code; returns what it wrote to
// standard output. body does its own setting up (environment, PM handles).
inline std::string StdoutOfExit(const std::function<void()>& body, int code) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  static int serial = 0;
  std::string path = testing::TempDir() + "exit_" + info->test_suite_name() + "_" + info->name() + "_" +
                     std::to_string(++serial) + ".out";
  std::remove(path.c_str());
  std::fflush(stdout);
  EXPECT_EXIT(
      {
        if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::_Exit(99);
        body();
        std::_Exit(98);  // the body was expected not to return
      },
      testing::ExitedWithCode(code), "");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::remove(path.c_str());
  return text.str();
}
