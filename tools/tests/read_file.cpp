// SPDX-License-Identifier: MIT
#include "read_file.h"

#include <fstream>
#include <sstream>

namespace roravuze::tool::test {

// Copies the stream in binary mode, so line endings and zero bytes come back unchanged.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace roravuze::tool::test
