// SPDX-License-Identifier: MIT
// Text from a script, an option or the environment as a message shows it,
// so that none of it reaches a terminal as a control sequence.
#pragma once

#include <string>
#include <string_view>

namespace roravuze::tool {

// `text` with every control character escaped as \xNN, byte by byte: C0
// and DEL, C1 (U+0080-U+009F in UTF-8, or a byte 0x80-0x9F on its own), and
// each byte that is not part of valid UTF-8. Valid UTF-8 otherwise stays.
std::string escaped(std::string_view text);

}  // namespace roravuze::tool
