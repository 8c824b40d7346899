// SPDX-License-Identifier: MIT
// Where the key codes sit on a drawn PC keyboard with the Japanese keys, in quarter key widths.
#pragma once

#include <cstdint>
#include <string_view>

namespace roravuze::tool {

// One key on the drawing. Positions and sizes are in quarters of a key
// width, from the top left corner of the function row.
struct KeyPlace {
  uint8_t key;             // key code: the low seven bits of rawScan
  uint8_t x, y, w, h;      // quarter key widths
  std::string_view label;  // short engraving; empty when keyboards differ on it
  std::string_view name;   // spoken name; empty when keyboards differ on it
};

inline constexpr int kQuartersPerKey = 4;
inline constexpr int kBoardWidth = 78;   // main block 15 keys, a gap, keypad 4 keys
inline constexpr int kBoardHeight = 26;  // function row, a gap, five rows

// Rows: function row at 0, then 6, 10, 14, 18, 22. The main block ends at
// 60, the keypad starts at 62. Keys with the 0xE0 prefix (right Ctrl and
// Alt, keypad '/' and Enter) share their code with a key drawn here, so
// their places stay empty.
inline constexpr KeyPlace kKeyPlaces[] = {
    // Function row.
    {0x01, 0, 0, 4, 4, "Esc", "Esc"},
    {0x3B, 8, 0, 4, 4, "F1", "F1"},
    {0x3C, 12, 0, 4, 4, "F2", "F2"},
    {0x3D, 16, 0, 4, 4, "F3", "F3"},
    {0x3E, 20, 0, 4, 4, "F4", "F4"},
    {0x3F, 26, 0, 4, 4, "F5", "F5"},
    {0x40, 30, 0, 4, 4, "F6", "F6"},
    {0x41, 34, 0, 4, 4, "F7", "F7"},
    {0x42, 38, 0, 4, 4, "F8", "F8"},
    {0x43, 44, 0, 4, 4, "F9", "F9"},
    {0x44, 48, 0, 4, 4, "F10", "F10"},
    {0x57, 52, 0, 4, 4, "F11", "F11"},
    {0x58, 56, 0, 4, 4, "F12", "F12"},
    {0x46, 66, 0, 4, 4, "Scrl", "Scroll Lock"},
    // Digit row, with Yen before Backspace.
    {0x29, 0, 6, 4, 4, "", ""},
    {0x02, 4, 6, 4, 4, "1", "1"},
    {0x03, 8, 6, 4, 4, "2", "2"},
    {0x04, 12, 6, 4, 4, "3", "3"},
    {0x05, 16, 6, 4, 4, "4", "4"},
    {0x06, 20, 6, 4, 4, "5", "5"},
    {0x07, 24, 6, 4, 4, "6", "6"},
    {0x08, 28, 6, 4, 4, "7", "7"},
    {0x09, 32, 6, 4, 4, "8", "8"},
    {0x0A, 36, 6, 4, 4, "9", "9"},
    {0x0B, 40, 6, 4, 4, "0", "0"},
    {0x0C, 44, 6, 4, 4, "-", "minus"},
    {0x0D, 48, 6, 4, 4, "", ""},
    {0x7D, 52, 6, 4, 4, "Yen", "Yen"},
    {0x0E, 56, 6, 4, 4, "Bksp", "Backspace"},
    // Upper letter row; Enter reaches down into the next row.
    {0x0F, 0, 10, 6, 4, "Tab", "Tab"},
    {0x10, 6, 10, 4, 4, "Q", "Q"},
    {0x11, 10, 10, 4, 4, "W", "W"},
    {0x12, 14, 10, 4, 4, "E", "E"},
    {0x13, 18, 10, 4, 4, "R", "R"},
    {0x14, 22, 10, 4, 4, "T", "T"},
    {0x15, 26, 10, 4, 4, "Y", "Y"},
    {0x16, 30, 10, 4, 4, "U", "U"},
    {0x17, 34, 10, 4, 4, "I", "I"},
    {0x18, 38, 10, 4, 4, "O", "O"},
    {0x19, 42, 10, 4, 4, "P", "P"},
    {0x1A, 46, 10, 4, 4, "", ""},
    {0x1B, 50, 10, 4, 4, "", ""},
    {0x1C, 55, 10, 5, 8, "Enter", "Enter"},
    // Home row, with 2B beside Enter.
    {0x3A, 0, 14, 7, 4, "Caps", "Caps Lock"},
    {0x1E, 7, 14, 4, 4, "A", "A"},
    {0x1F, 11, 14, 4, 4, "S", "S"},
    {0x20, 15, 14, 4, 4, "D", "D"},
    {0x21, 19, 14, 4, 4, "F", "F"},
    {0x22, 23, 14, 4, 4, "G", "G"},
    {0x23, 27, 14, 4, 4, "H", "H"},
    {0x24, 31, 14, 4, 4, "J", "J"},
    {0x25, 35, 14, 4, 4, "K", "K"},
    {0x26, 39, 14, 4, 4, "L", "L"},
    {0x27, 43, 14, 4, 4, ";", "semicolon"},
    {0x28, 47, 14, 4, 4, "", ""},
    {0x2B, 51, 14, 4, 4, "", ""},
    // Lower letter row, with Ro before right Shift.
    {0x2A, 0, 18, 9, 4, "Shift", "left Shift"},
    {0x2C, 9, 18, 4, 4, "Z", "Z"},
    {0x2D, 13, 18, 4, 4, "X", "X"},
    {0x2E, 17, 18, 4, 4, "C", "C"},
    {0x2F, 21, 18, 4, 4, "V", "V"},
    {0x30, 25, 18, 4, 4, "B", "B"},
    {0x31, 29, 18, 4, 4, "N", "N"},
    {0x32, 33, 18, 4, 4, "M", "M"},
    {0x33, 37, 18, 4, 4, ",", "comma"},
    {0x34, 41, 18, 4, 4, ".", "period"},
    {0x35, 45, 18, 4, 4, "/", "slash"},
    {0x73, 49, 18, 4, 4, "Ro", "Ro"},
    {0x36, 53, 18, 7, 4, "Shift", "right Shift"},
    // Bottom row: Muhenkan, Space, Henkan and Kana between the left
    // modifiers and the empty places of the right ones.
    {0x1D, 0, 22, 6, 4, "Ctrl", "Ctrl"},
    {0x38, 6, 22, 6, 4, "Alt", "Alt"},
    {0x7B, 12, 22, 6, 4, "Muhen", "Muhenkan"},
    {0x39, 18, 22, 20, 4, "Space", "Space"},
    {0x79, 38, 22, 6, 4, "Henk", "Henkan"},
    {0x70, 44, 22, 6, 4, "Kana", "Kana"},
    // Numeric keypad.
    {0x45, 62, 6, 4, 4, "Num", "Num Lock"},
    {0x37, 70, 6, 4, 4, "*", "keypad *"},
    {0x4A, 74, 6, 4, 4, "-", "keypad minus"},
    {0x47, 62, 10, 4, 4, "7", "keypad 7"},
    {0x48, 66, 10, 4, 4, "8", "keypad 8"},
    {0x49, 70, 10, 4, 4, "9", "keypad 9"},
    {0x4E, 74, 10, 4, 8, "+", "keypad plus"},
    {0x4B, 62, 14, 4, 4, "4", "keypad 4"},
    {0x4C, 66, 14, 4, 4, "5", "keypad 5"},
    {0x4D, 70, 14, 4, 4, "6", "keypad 6"},
    {0x4F, 62, 18, 4, 4, "1", "keypad 1"},
    {0x50, 66, 18, 4, 4, "2", "keypad 2"},
    {0x51, 70, 18, 4, 4, "3", "keypad 3"},
    {0x52, 62, 22, 8, 4, "0", "keypad 0"},
    {0x53, 70, 22, 4, 4, ".", "keypad period"},
};

// The place of a key code; none for a key the drawing leaves out.
constexpr const KeyPlace* placeOf(unsigned key) {
  for (const KeyPlace& p : kKeyPlaces)
    if (p.key == key) return &p;
  return nullptr;
}

namespace layout_checks {

constexpr bool codesDistinct() {
  for (const KeyPlace& a : kKeyPlaces)
    if (placeOf(a.key) != &a) return false;
  return true;
}

constexpr bool insideBoard() {
  for (const KeyPlace& p : kKeyPlaces)
    if (p.key > 0x7F || p.w == 0 || p.h == 0 || p.x + p.w > kBoardWidth || p.y + p.h > kBoardHeight)
      return false;
  return true;
}

constexpr bool noOverlap() {
  for (const KeyPlace& a : kKeyPlaces)
    for (const KeyPlace& b : kKeyPlaces)
      if (&a != &b && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
        return false;
  return true;
}

constexpr bool labelledKeysNamed() {
  for (const KeyPlace& p : kKeyPlaces)
    if (p.label.empty() != p.name.empty()) return false;
  return true;
}

}  // namespace layout_checks

static_assert(layout_checks::codesDistinct(), "a key code has one place");
static_assert(layout_checks::insideBoard(), "every key lies on the board");
static_assert(layout_checks::noOverlap(), "no two keys cover each other");
static_assert(layout_checks::labelledKeysNamed(), "a key with a label has a spoken name");

}  // namespace roravuze::tool
