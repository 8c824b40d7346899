// SPDX-License-Identifier: MIT
// The file name of a user's shared instance, as the tests expect the library
// to choose it: "roravuze-v<layout>-<uid>-<name>".
#pragma once

#include <sys/types.h>

#include <string>

#include "filter/library_instance.h"

namespace roravuze::testing {

inline std::string instanceFileName(uid_t uid, const std::string& name) {
  return "roravuze-v" + std::to_string(libraryStateLayout()) + "-" + std::to_string(uid) + "-" +
         name;
}

}  // namespace roravuze::testing
