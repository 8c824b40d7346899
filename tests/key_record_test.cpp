// SPDX-License-Identifier: MIT
// The record's byte layout and the shift-column helpers.
#include <gtest/gtest.h>

#include "base/key_record.h"

namespace roravuze {
namespace {

TEST(KeyRecordTest, WordsAreLittleEndianBytePairs) {
  KeyRecord k{};
  setShiftState(k, 0x1234);
  setKeyFlags(k, 0xABCD);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&k);
  EXPECT_EQ(bytes[6], 0x34);
  EXPECT_EQ(bytes[7], 0x12);
  EXPECT_EQ(bytes[8], 0xCD);
  EXPECT_EQ(bytes[9], 0xAB);
  EXPECT_EQ(KeyRecordShiftState(&k), 0x1234);  // the public accessors agree
  EXPECT_EQ(KeyRecordKeyFlags(&k), 0xABCD);
}

TEST(KeyRecordTest, ShiftColumnPrefersAltThenCtrlThenShift) {
  struct Case {
    uint16_t state;
    int column;
  };
  const Case cases[] = {
      {0x0000, kNormalColumn}, {0xF0F0, kNormalColumn},  // lock bits alone
      {0x0001, kShiftColumn},  {0x0002, kShiftColumn},   // either Shift
      {0x0004, kCtrlColumn},   {0x0400, kCtrlColumn},    // Ctrl, right Ctrl
      {0x0100, kCtrlColumn},   {0x0008, kAltColumn},     // left Ctrl, Alt
      {0x0800, kAltColumn},    {0x0200, kAltColumn},     // right Alt, left Alt
      {0x000C, kAltColumn},                              // Alt with Ctrl
      {0x0006, kCtrlColumn},                             // Ctrl with Shift
      {0x0A0B, kAltColumn},
  };
  for (const Case& c : cases) EXPECT_EQ(shiftColumn(c.state), c.column) << std::hex << c.state;
}

TEST(KeyRecordTest, ApplyColumnKeepsLocksAndSetsTheLeftModifier) {
  const uint16_t expected[kColumnCount] = {0xF0F0, 0xF0F2, 0xF2F8, 0xF1F4};
  for (int column = 0; column < kColumnCount; ++column) {
    KeyRecord k{};
    setShiftState(k, 0xFFFF);  // every modifier, right Ctrl and Alt included
    applyColumn(k, column);
    EXPECT_EQ(shiftState(k), expected[column]) << "column " << column;
  }
}

}  // namespace
}  // namespace roravuze
