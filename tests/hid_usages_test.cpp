// SPDX-License-Identifier: MIT
// The key table against the HID Usage Tables (Keyboard/Keypad page) and the
// XT scan codes of set 1, and the keys the filter can give against it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "keypath/hid_usages.h"
#include "keypath/key_path.h"
#include "library_fixture.h"

namespace roravuze::keypath {
namespace {

// The usage each key has in the Keyboard/Keypad page of the HID Usage
// Tables, and its make code in scan code set 1 (0x80 | code after E0).
struct Documented {
  const char* code;
  uint8_t usage;
  uint16_t keycode;
};
constexpr Documented kDocumented[] = {
    {"KeyA", 0x04, 0x1E},
    {"KeyM", 0x10, 0x32},
    {"KeyZ", 0x1D, 0x2C},
    {"Digit1", 0x1E, 0x02},
    {"Digit0", 0x27, 0x0B},
    {"Enter", 0x28, 0x1C},
    {"Escape", 0x29, 0x01},
    {"Backspace", 0x2A, 0x0E},
    {"Tab", 0x2B, 0x0F},
    {"Space", 0x2C, 0x39},
    {"Backslash", 0x31, 0x2B},
    {"Backquote", 0x35, 0x29},
    {"Slash", 0x38, 0x35},
    {"CapsLock", 0x39, 0x3A},
    {"F1", 0x3A, 0x3B},
    {"F10", 0x43, 0x44},
    {"F11", 0x44, 0x57},
    {"F12", 0x45, 0x58},
    {"PrintScreen", 0x46, 0xB7},
    {"ScrollLock", 0x47, 0x46},
    {"Insert", 0x49, 0xD2},
    {"Home", 0x4A, 0xC7},
    {"Delete", 0x4C, 0xD3},
    {"End", 0x4D, 0xCF},
    {"ArrowRight", 0x4F, 0xCD},
    {"ArrowLeft", 0x50, 0xCB},
    {"ArrowDown", 0x51, 0xD0},
    {"ArrowUp", 0x52, 0xC8},
    {"NumLock", 0x53, 0x45},
    {"NumpadDivide", 0x54, 0xB5},
    {"NumpadMultiply", 0x55, 0x37},
    {"NumpadEnter", 0x58, 0x9C},
    {"Numpad1", 0x59, 0x4F},
    {"Numpad5", 0x5D, 0x4C},
    {"Numpad0", 0x62, 0x52},
    {"NumpadDecimal", 0x63, 0x53},
    {"IntlBackslash", 0x64, 0x56},
    {"ContextMenu", 0x65, 0xDD},
    {"NumpadEqual", 0x67, 0x59},
    {"F13", 0x68, 0x64},
    {"NumpadComma", 0x85, 0x7E},
    {"IntlRo", 0x87, 0x73},
    {"KanaMode", 0x88, 0x70},
    {"IntlYen", 0x89, 0x7D},
    {"Convert", 0x8A, 0x79},
    {"NonConvert", 0x8B, 0x7B},
    {"Lang1", 0x90, 0x72},
    {"Lang2", 0x91, 0x71},
    {"ControlLeft", 0xE0, 0x1D},
    {"ShiftLeft", 0xE1, 0x2A},
    {"AltLeft", 0xE2, 0x38},
    {"MetaLeft", 0xE3, 0xDB},
    {"ControlRight", 0xE4, 0x9D},
    {"ShiftRight", 0xE5, 0x36},
    {"AltRight", 0xE6, 0xB8},
    {"MetaRight", 0xE7, 0xDC},
};

TEST(HidUsagesTest, KeysHaveTheirDocumentedUsageAndScanCode) {
  for (const Documented& row : kDocumented) {
    SCOPED_TRACE(row.code);
    const HidKey* key = keyOfCode(row.code);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->usage, row.usage);
    EXPECT_EQ(key->keycode, row.keycode);
    EXPECT_EQ(usageOfKeycode(row.keycode), row.usage);
    EXPECT_EQ(keycodeOfUsage(row.usage), row.keycode);
    EXPECT_STREQ(codeOfUsage(row.usage), row.code);
  }
  EXPECT_EQ(keyOfCode("Hangul"), nullptr);
  EXPECT_EQ(keyOfCode(""), nullptr);
  EXPECT_EQ(keyOfCode(nullptr), nullptr);
  EXPECT_EQ(keycodeOfUsage(0x00), 0);
  EXPECT_EQ(keycodeOfUsage(0x100), 0);
  EXPECT_EQ(usageOfKeycode(0x0100), 0);
}

// Every key goes both ways: its usage gives its keycode, its keycode a usage
// of the same key position, and no name stands for two keys.
TEST(HidUsagesTest, TheTableGoesBothWays) {
  std::set<std::string> codes;
  for (size_t i = 0; i < kHidKeyCount; ++i) {
    const HidKey& key = kHidKeys[i];
    SCOPED_TRACE(static_cast<int>(key.usage));
    EXPECT_EQ(keycodeOfUsage(key.usage), key.keycode);
    EXPECT_EQ(keycodeOfUsage(usageOfKeycode(key.keycode)), key.keycode);
    if (key.code != nullptr) {
      EXPECT_TRUE(codes.insert(key.code).second) << key.code;
    }
  }
}

class FilterOutputTest : public testing::FilterTest {};

// Whatever key the filter gives on the host, on the systems with keyboard
// tables, in every shift column, has a usage: the target can be sent it.
TEST_F(FilterOutputTest, EveryKeyTheFilterGivesHasAUsage) {
  struct Setting {
    uint16_t country, codePage, srcType, dstType;
  };
  // clang-format off
  const Setting settings[] = {
      {81, 932, 0, 5}, {81, 932, 0, 0}, {81, 942, 1, 0}, {81, 932, 5, 0}, {81, 932, 6, 5},
      {82, 949, 10, 5}, {82, 949, 10, 10}, {82, 949, 11, 10}, {88, 950, 0, 1}, {88, 950, 1, 0}};
  // clang-format on
  // Normal, Shift, Ctrl, Alt.
  const uint16_t modifiers[] = {0, 0x2A, 0x1D, 0x38};
  for (const Setting& setting : settings) {
    ASSERT_TRUE(openFresh(3, setting));
    for (uint16_t modifier : modifiers) {
      for (size_t i = 0; i < kHidKeyCount; ++i) {
        KeyPath path(3, setting.country);
        if (modifier != 0) path.key({modifier, true, 0});
        const uint16_t keycode = kHidKeys[i].keycode;
        for (bool down : {true, false})
          for (const KeyEvent& host : path.key({keycode, down, 0}).host)
            EXPECT_NE(usageOfKeycode(host.keycode), 0)
                << "keycode " << keycode << " gave " << host.keycode << " on " << setting.country
                << " " << setting.srcType << "->" << setting.dstType;
      }
    }
  }
}

}  // namespace
}  // namespace roravuze::keypath
