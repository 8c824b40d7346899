// SPDX-License-Identifier: MIT
// Running a program from a test: the tool, or a browser.
#pragma once

#include <string>
#include <vector>

namespace roravuze::tool::test {

// Runs argv[0] with the arguments through the shell, each quoted. Its
// standard output goes to `out` when given, else with its standard error
// to `logFile` when given. Returns the exit status, -1 when it did not run.
int runProgram(const std::vector<std::string>& argv, std::string* out,
               const std::string& logFile = "");

}  // namespace roravuze::tool::test
