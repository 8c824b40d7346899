// SPDX-License-Identifier: MIT
// What a handle does with a keystroke follows changes made after it was
// opened: a country code refreshed by DBKBDINIT, and DBKBDNOTIFY.
#include <gtest/gtest.h>

#include <optional>

#include "translation_cases.h"

namespace roravuze::testing {
namespace {

class SettingsChangeTest : public FilterTest {
 protected:
  // Translates `in` on `handle`, expecting `result` and `out` (none: the
  // record comes back untouched).
  static void expect(uint16_t handle, const Key& in, uint16_t result, std::optional<Key> out) {
    const KeyRecord record = in.record();
    KeyRecord key = record;
    EXPECT_EQ(DBKBDTRANSLATE(handle, &key), result) << "handle " << handle << ": " << hex(record);
    EXPECT_EQ(hex(key), hex(out ? out->record() : record)) << "handle " << handle;
  }
  static void refreshCountry(uint16_t country) {
    setCountry(country);
    uint16_t type = 0;
    ASSERT_EQ(DBKBDINIT(5, 0, 0, &type), DEZID_OK);
  }
};

TEST_F(SettingsChangeTest, ANewCountryCodeChangesTheGroupsButNotTheBoundTables) {
  setCountry(81);
  ASSERT_EQ(DBKBDOPEN(1, 5, 0, 932, 932), DEZID_LAYOUTS_DIFFER);  // RJ1 to RJ2
  ASSERT_EQ(DBKBDOPEN(2, 0, 0, 932, 932), DEZID_OK);
  const Key shiftCaps{0x3A, 0x00, 0x3A, kShiftL | kLocks};
  const Key atSign{0x1A, 0x40, 0x1A};
  const Key shift70{0x70, 0x00, 0x70, kShiftL, 0, 0x05};
  const Key atSignMoved{0x29, 0x40, 0x29};

  // Japan: Shift with Caps Lock is function 4, Alt with Caps Lock on type 5;
  // Shift with 0x70 is function 3.
  expect(1, shiftCaps, DEZID_OK, Key{0x3A, 0x80, 0x00, kAltL | kLocks});
  expect(1, atSign, DEZID_OK, atSignMoved);
  expect(2, shift70, DEZID_OK, withNls(shift70, 0x0A));

  // Taiwan's groups from now on: for source type 0, Shift with Caps Lock has
  // no function, and 0x70 is no special key. The remap tables stay the ones
  // bound at open.
  refreshCountry(88);
  expect(1, shiftCaps, DEZID_DISCARD, std::nullopt);
  expect(1, atSign, DEZID_OK, atSignMoved);
  expect(2, shift70, DEZID_OK, withNls(shift70, 0));

  // No groups at all: the same-layout stage leaves the record alone.
  refreshCountry(86);
  expect(1, shiftCaps, DEZID_OK, std::nullopt);
  expect(1, atSign, DEZID_OK, atSignMoved);
  expect(2, shift70, DEZID_OK, std::nullopt);
}

TEST_F(SettingsChangeTest, NotifyChangesTakeEffectAtTheNextKey) {
  setCountry(81);
  setCodePages("932,932");
  ASSERT_EQ(DBKBDOPEN(3, 0, 0, 0, 942), DEZID_OK);
  const Key shift70{0x70, 0x00, 0x70, kShiftL};
  const Key key73{0x73, 0x5C, 0x73};

  // Resolved to 932: the guard and the same-layout stage act.
  expect(3, shift70, DEZID_OK, withNls(shift70, 0x0A));
  expect(3, key73, DEZID_DISCARD, std::nullopt);
  ASSERT_EQ(DBKBDNOTIFY(3, 1, 932), DEZID_OK);  // pass-through
  expect(3, shift70, DEZID_OK, std::nullopt);
  ASSERT_EQ(DBKBDNOTIFY(3, 0, 437), DEZID_OK);  // no guard, no keyboard work
  expect(3, key73, DEZID_OK, std::nullopt);
  expect(3, shift70, DEZID_OK, std::nullopt);
  ASSERT_EQ(DBKBDNOTIFY(3, 0, 932), DEZID_OK);
  expect(3, key73, DEZID_DISCARD, std::nullopt);
  expect(3, shift70, DEZID_OK, withNls(shift70, 0x0A));
}

}  // namespace
}  // namespace roravuze::testing
