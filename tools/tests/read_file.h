// SPDX-License-Identifier: MIT
// A file's bytes, for the tests that look at what the tool wrote.
#pragma once

#include <string>

namespace roravuze::tool::test {

// The whole file, or "" when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace roravuze::tool::test
