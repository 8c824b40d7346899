// SPDX-License-Identifier: MIT
// Numbers as the tool reads them from options and scripts, and writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace roravuze::tool {

// An unsigned number, the whole of `text`: decimal, or hexadecimal after
// "0x". Nothing for an empty text, other characters or a value above `max`.
std::optional<uint32_t> parseNumber(std::string_view text, uint32_t max);

// A 16-bit value, decimal or "0x" hexadecimal.
inline std::optional<uint16_t> parseWord(std::string_view text) {
  const auto value = parseNumber(text, 0xFFFF);
  if (!value) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

// A hexadecimal value with or without "0x" (record fields are always
// hexadecimal), at most `max`.
std::optional<uint32_t> parseHex(std::string_view text, uint32_t max);

// Two and four upper-case hexadecimal digits, without "0x".
std::string hexByte(unsigned value);
std::string hexWord(unsigned value);

}  // namespace roravuze::tool
