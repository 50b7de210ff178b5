// The window run in a child process of the test program, so that a test can
// end it as the system would (a kill) and look at what it left behind.
//   app_tests --window-child LIST_FILE close|kill
#pragma once

#include <string>

namespace app_test {

inline constexpr const char* kWindowChildOption = "--window-child";

// Runs the child's part; returns the process's exit status.
int RunWindowChild(const std::string& listFile, const std::string& ending);

}  // namespace app_test
