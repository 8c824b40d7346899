// SPDX-License-Identifier: MIT
// Tables of keystroke cases: a handle's settings and the keys translated on
// it in turn, each with the expected result and record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filter/explained_translate.h"
#include "library_fixture.h"

namespace roravuze::testing {

// shiftState values used by the cases.
inline constexpr uint16_t kNoMods = 0x0000;
inline constexpr uint16_t kShiftL = 0x0002;  // left Shift
inline constexpr uint16_t kShiftR = 0x0001;  // right Shift
inline constexpr uint16_t kCtrlL = 0x0104;   // Ctrl and left Ctrl
inline constexpr uint16_t kCtrlR = 0x0404;   // Ctrl and right Ctrl
inline constexpr uint16_t kAltL = 0x0208;    // Alt and left Alt
inline constexpr uint16_t kAltR = 0x0808;    // Alt and right Alt
inline constexpr uint16_t kLocks = 0x4010;   // two lock bits, never changed

inline constexpr uint16_t kE0 = 0x0080;  // keyFlags: secondary key

struct Step {
  Key in;
  uint16_t result;
  std::optional<Key> out;  // none: the record must come back untouched
};

struct Handle {
  uint16_t country;
  uint16_t srcType, dstType;
  uint16_t srcCp, dstCp;
  uint16_t passThrough = 0;
};

struct Case {
  std::string name;
  Handle handle;
  std::vector<Step> steps;
};

// `in` with another nlsShift: what a stage that changes nothing else gives.
inline Key withNls(Key in, uint8_t nlsShift) {
  in.nlsShift = nlsShift;
  return in;
}

class TranslationTest : public FilterTest {
 protected:
  // Opens handle 1 on a fresh state of the case's country and translates the
  // steps in order, comparing every byte of each record that comes back;
  // then again through the explained translation, which must give the same
  // results and records, as it differs from DBKBDTRANSLATE only in the
  // decision it also writes.
  static void run(const Case& c) {
    SCOPED_TRACE(c.name);
    run(c, [](uint16_t h, KeyRecord* key) { return DBKBDTRANSLATE(h, key); });
    SCOPED_TRACE("explained");
    run(c, [](uint16_t h, KeyRecord* key) {
      Decision why;
      return translateExplained(h, key, &why);
    });
  }
  template <typename Translate>
  static void run(const Case& c, Translate translate) {
    detachLibraryState();
    setCountry(c.handle.country);
    const Handle& h = c.handle;
    ASSERT_EQ(DBKBDOPEN(1, h.dstType, h.srcType, h.srcCp, h.dstCp),
              h.srcType == h.dstType ? DEZID_OK : DEZID_LAYOUTS_DIFFER);
    if (h.passThrough) {
      ASSERT_EQ(DBKBDNOTIFY(1, h.passThrough, h.srcCp), DEZID_OK);
    }
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      const KeyRecord in = step.in.record();
      KeyRecord key = in;
      EXPECT_EQ(translate(1, &key), step.result) << "step " << i << ": " << hex(in);
      const KeyRecord expected = step.out ? step.out->record() : in;
      EXPECT_EQ(hex(key), hex(expected)) << "step " << i << ": " << hex(in);
    }
  }
  static void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) run(c);
  }
};

}  // namespace roravuze::testing
