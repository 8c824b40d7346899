// SPDX-License-Identifier: MIT
// A fixture that gives every test a fresh private library state and a host
// described by explicit settings, never by the machine's locale.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/key_record.h"
#include "filter/handle_table.h"
#include "posix_shims.h"
#include "roravuze.h"

namespace roravuze::testing {

inline void clearHostSettings() {
  for (const char* name : {"RORAVUZE_COUNTRY", "RORAVUZE_CODEPAGES", "RORAVUZE_BOOT_DRIVE",
                           "RORAVUZE_INSTANCE", "LC_ALL", "LC_CTYPE", "LANG"})
    ::unsetenv(name);
  char drive[] = "RORAVUZE_DRIVE_X";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    drive[sizeof drive - 2] = letter;
    ::unsetenv(drive);
  }
}

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearHostSettings();
    ::setenv("RORAVUZE_INSTANCE", "private", 1);
    detachLibraryState();
  }
  void TearDown() override {
    detachLibraryState();
    clearHostSettings();
  }

  static void setCountry(uint16_t country) {
    ::setenv("RORAVUZE_COUNTRY", std::to_string(country).c_str(), 1);
  }
  static void setCodePages(const char* list) { ::setenv("RORAVUZE_CODEPAGES", list, 1); }

  // HANDLE opened in a fresh library state for SETTING (its country, code
  // page on both sides, source and destination types): a success when the
  // call took it, as DEZID_OK or DEZID_LAYOUTS_DIFFER.
  template <class Setting>
  static ::testing::AssertionResult openFresh(uint16_t handle, const Setting& setting) {
    detachLibraryState();
    setCountry(setting.country);
    setCodePages(std::to_string(setting.codePage).c_str());
    const uint16_t opened =
        DBKBDOPEN(handle, setting.dstType, setting.srcType, setting.codePage, setting.codePage);
    if (opened == DEZID_OK || opened == DEZID_LAYOUTS_DIFFER) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "DBKBDOPEN gave " << opened;
  }

  // The entry of an open handle, for checks of what a call stored.
  static const HandleEntry& entryOf(uint16_t handle) {
    const HandleEntry* e = findHandle(libraryState(), handle);
    EXPECT_NE(e, nullptr) << "handle " << handle << " is not open";
    static const HandleEntry none{};
    return e ? *e : none;
  }
};

// A keystroke record from its fields; bytes 0, 10 and 11 carry a pattern so
// that a test sees whether they come back unchanged.
struct Key {
  uint8_t rawScan = 0;
  uint8_t charCode = 0;
  uint8_t scanCode = 0;
  uint16_t shiftState = 0;
  uint16_t keyFlags = 0;
  uint8_t nlsShift = 0;
  uint8_t status = 0;

  KeyRecord record() const {
    KeyRecord k{};
    k.reserved0 = 0xA5;
    k.rawScan = rawScan;
    k.charCode = charCode;
    k.scanCode = scanCode;
    k.status = status;
    k.nlsShift = nlsShift;
    setShiftState(k, shiftState);
    setKeyFlags(k, keyFlags);
    k.reserved10[0] = 0x5A;
    k.reserved10[1] = 0xC3;
    return k;
  }
};

inline bool sameBytes(const KeyRecord& a, const KeyRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string hex(const KeyRecord& k) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&k);
  for (size_t i = 0; i < sizeof k; ++i) {
    if (i) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace roravuze::testing
