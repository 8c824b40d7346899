// SPDX-License-Identifier: MIT
// The names of the bits of a record's shift state and key flags, so that a
// record can be written "shift=ctrl+lctrl" as well as "shift=0104".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace roravuze::tool {

struct NamedBit {
  std::string_view name;
  uint16_t mask;
};

// The shift state: the modifiers the filter reads and writes, then the
// lock states and lock keys, which it carries through.
inline constexpr NamedBit kShiftBits[] = {
    {"rshift", 0x0001},        {"lshift", 0x0002},     {"ctrl", 0x0004},        {"alt", 0x0008},
    {"scrolllock", 0x0010},    {"numlock", 0x0020},    {"capslock", 0x0040},    {"insert", 0x0080},
    {"lctrl", 0x0100},         {"lalt", 0x0200},       {"rctrl", 0x0400},       {"ralt", 0x0800},
    {"scrolllockkey", 0x1000}, {"numlockkey", 0x2000}, {"capslockkey", 0x4000}, {"sysreq", 0x8000},
};

// The same bits under the names of the header's constants
// (RORAVUZE_SHIFT_LEFT_CTRL: left_ctrl), accepted as well.
inline constexpr NamedBit kShiftBitAliases[] = {
    {"right_shift", 0x0001}, {"left_shift", 0x0002}, {"left_ctrl", 0x0100},
    {"left_alt", 0x0200},    {"right_ctrl", 0x0400}, {"right_alt", 0x0800},
};

// The key flags: bits 0-5 are the key type, written as a number.
inline constexpr NamedBit kFlagBits[] = {
    {"nonls", 0x0040},
    {"secondary", 0x0080},
    {"discard", 0x0100},
};
inline constexpr NamedBit kFlagBitAliases[] = {{"no_nls", 0x0040}};

// Names (of `bits` or `aliases`) and hexadecimal numbers joined by '+'
// ("alt+lalt+capslock", "secondary+02"), OR-ed together; nothing when a
// part is neither.
std::optional<uint16_t> parseBitNames(std::string_view text, std::span<const NamedBit> bits,
                                      std::span<const NamedBit> aliases);

// The help text that lists the names.
std::string bitNamesHelp();

}  // namespace roravuze::tool
