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

#include "present/escaped_text.h"
#include "present/value_text.h"

namespace roravuze::tool {

namespace {

std::string programName(std::string_view command) {
  return command.empty() ? std::string{"roravuze"} : "roravuze " + std::string{command};
}

}  // namespace

void note(std::string_view command, std::string_view message) {
  // Standard output first, as the tie of std::cerr would, but so that a
  // failed write is noticed.
  outputFailed();
  std::cerr << programName(command) << ": " << escaped(message) << "\n";
  std::cerr.flush();
}

int usageError(std::string_view command, std::string_view message) {
  note(command, message);
  std::cerr << "Try '" << programName(command) << " --help' for more information.\n";
  return kExitUsage;
}

int usageHint(std::string_view command) {
  outputFailed();
  std::cerr << "Try '" << programName(command) << " --help' for more information.\n";
  return kExitUsage;
}

int failure(std::string_view command, std::string_view message) {
  note(command, message);
  return kExitFailure;
}

int optionError(std::string_view command, int opt, char** argv) {
  // getopt has moved past the argument that holds the bad option.
  const std::string_view arg = optind > 0 && argv[optind - 1] != nullptr ? argv[optind - 1] : "";
  const bool isLong = arg.starts_with("--");
  std::string message;
  if (opt == ':') {
    message =
        isLong ? "option '" + std::string{arg.substr(0, arg.find('='))} + "' requires an argument"
               : std::string{"option requires an argument -- '"} + static_cast<char>(optopt) + "'";
  } else if (isLong) {
    const size_t eq = arg.find('=');
    message = optopt != 0 && eq != std::string_view::npos
                  ? "option '" + std::string{arg.substr(0, eq)} + "' doesn't allow an argument"
                  : "unrecognized option '" + std::string{arg} + "'";
  } else {
    message = std::string{"invalid option -- '"} + static_cast<char>(optopt) + "'";
  }
  return usageError(command, message);
}

namespace {

// Once a write failed, and the errno it failed with.
bool g_outputFailed = false;
int g_outputError = 0;

}  // namespace

bool outputFailed() {
  if (g_outputFailed) return true;
  errno = 0;
  std::cout.flush();
  g_outputFailed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout;
  if (g_outputFailed) g_outputError = errno;
  return g_outputFailed;
}

int finishOutput(std::string_view command, int exitCode) {
  if (!outputFailed()) return exitCode;
  std::string message = "cannot write to standard output";
  if (g_outputError != 0) message += std::string{": "} + std::strerror(g_outputError);
  return failure(command, message);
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
