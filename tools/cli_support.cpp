// SPDX-License-Identifier: MIT
// Exit codes, messages, option values and input for the subcommands.
#include "cli_support.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "value_text.h"

namespace roravuze::tool {

int usageError(std::string_view command, std::string_view message) {
  std::cerr << "roravuze " << command << ": " << message << "\nTry 'roravuze " << command
            << " --help' for more information.\n";
  return kExitUsage;
}

int usageHint(std::string_view command) {
  std::cerr << "Try 'roravuze " << command << " --help' for more information.\n";
  return kExitUsage;
}

int failure(std::string_view command, std::string_view message) {
  std::cerr << "roravuze " << command << ": " << message << "\n";
  return kExitFailure;
}

bool wordOption(std::string_view option, const char* arg, uint16_t& out, std::string& error) {
  const auto value = parseWord(arg == nullptr ? "" : arg);
  if (!value) {
    error = "--" + std::string{option} + " '" + (arg ? arg : "") +
            "' is not a number 0-65535 (decimal, or hexadecimal after 0x)";
    return false;
  }
  out = *value;
  return true;
}

void resetOptionParsing() {
  // 0 makes the GNU getopt start over, permutation state included.
  optind = 0;
}

bool readInput(const std::string& path, std::string& text, std::string& error) {
  if (path == "-") {
    std::ostringstream buffer;
    buffer << std::cin.rdbuf();
    text = buffer.str();
    return true;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "cannot read '" + path + "': it is a directory";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  text.assign(std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{});
  if (file.bad()) {
    error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string directoryOf(const std::string& path) {
  char cwd[4096];
  std::string base = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
  if (path == "-") return base;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return base;
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  return dir[0] == '/' ? dir : base + "/" + dir;
}

}  // namespace roravuze::tool
