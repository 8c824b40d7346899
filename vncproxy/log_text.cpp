// SPDX-License-Identifier: MIT
// Escaping peers' text for the log.
#include "log_text.h"

#include <cstdio>

namespace roravuze::vncproxy {

std::string escaped(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    }
  }
  return out;
}

std::string hexWord(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

}  // namespace roravuze::vncproxy
