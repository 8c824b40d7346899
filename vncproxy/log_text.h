// SPDX-License-Identifier: MIT
// Text for the log from what peers send: control bytes escaped, words in hex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace roravuze::vncproxy {

// The text with every byte outside printable ASCII written \xNN.
std::string escaped(std::string_view text);

// "0x1004".
std::string hexWord(uint32_t value);

}  // namespace roravuze::vncproxy
