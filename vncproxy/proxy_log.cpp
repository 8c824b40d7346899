// SPDX-License-Identifier: MIT
// The proxy's log on standard error, each line written whole.
#include "proxy_log.h"

#include <cstdio>
#include <string>

namespace roravuze::vncproxy {

void logLine(std::string_view line) {
  std::string text = "roravuze-vncproxy: ";
  text.append(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace roravuze::vncproxy
