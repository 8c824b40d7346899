// SPDX-License-Identifier: MIT
// setenv, unsetenv and mkdtemp for the Windows test build, whose C library
// lacks them; elsewhere the C library's own.
#pragma once

#if defined(_WIN32)
#include <direct.h>
#include <process.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// Windows has no empty variables: setting one to "" removes it.
inline int setenv(const char* name, const char* value, int overwrite) {
  if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
  return ::_putenv((std::string{name} + "=" + value).c_str());
}

inline int unsetenv(const char* name) { return ::_putenv((std::string{name} + "=").c_str()); }

inline char* mkdtemp(char* pattern) {
  const size_t length = std::strlen(pattern);
  if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) return nullptr;
  static unsigned counter = 0;
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned value = static_cast<unsigned>(::_getpid()) * 7919u + ++counter;
    for (size_t i = length - 6; i < length; ++i, value /= 36) pattern[i] = digits[value % 36];
    if (::_mkdir(pattern) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
#else
#include <stdlib.h>
#endif
