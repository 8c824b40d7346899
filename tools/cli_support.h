// SPDX-License-Identifier: MIT
// Pieces every subcommand uses: exit codes, usage errors, option values and
// reading input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace roravuze::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // a failed script, call or expectation
inline constexpr int kExitUsage = 2;    // the command line or its input is wrong

// Prints "roravuze CMD: message" and a hint to the command's help on
// standard error; returns kExitUsage.
int usageError(std::string_view command, std::string_view message);

// Prints only the hint, after getopt has reported the problem.
int usageHint(std::string_view command);

// Prints "roravuze CMD: message" on standard error; returns kExitFailure.
int failure(std::string_view command, std::string_view message);

// A number option (decimal, or hexadecimal after 0x) of 0-65535.
bool wordOption(std::string_view option, const char* arg, uint16_t& out, std::string& error);

// Prepares getopt_long for a fresh argument vector.
void resetOptionParsing();

// The whole of a file, or of standard input for "-".
bool readInput(const std::string& path, std::string& text, std::string& error);

// The directory of `path` as an absolute path ("-": the working directory).
std::string directoryOf(const std::string& path);

}  // namespace roravuze::tool
