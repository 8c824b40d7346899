// SPDX-License-Identifier: MIT
// Japanese handles from code page 932 to 942: the guarded key combinations
// are dropped untouched before any stage, and their releases with them.
#include <gtest/gtest.h>

#include "translation_cases.h"

namespace roravuze::testing {
namespace {

using CpGuardTest = TranslationTest;

TEST_F(CpGuardTest, GuardedCombinationsAreDroppedBeforeAnyStage) {
  // Keys of the records for source types 0 and 1: 1A, 0C, 7D (records 1-3,
  // same layout only), 73 (record 4) and 0B (record 5).
  const Key key73{0x73, 0x00, 0x73, kNoMods, 0, 0x08};
  const Key release73{0xF3, 0x00, 0x73, kNoMods, 0, 0x08};
  const Key shift1A{0x1A, 0x60, 0x1A, kShiftL, 0, 0x02};
  const auto ok = [](Key in) { return Step{in, DEZID_OK, withNls(in, 0)}; };
  const auto dropped = [](Key in) { return Step{in, DEZID_DISCARD, std::nullopt}; };
  run(std::vector<Case>{
      {"cross layout, type 0",
       {81, 0, 5, 932, 942},
       {
           dropped(key73),      // record 4: no modifier, NLS bits 0
           dropped(release73),  // swallowed
           ok(release73),       // the whole byte: a release matches no record
           ok(Key{0x73, 0x00, 0x73, kShiftL}),
           ok(Key{0x73, 0x00, 0x73, kCtrlL}),  // Ctrl and Alt always pass
           // NLS bit 0x01 is none of the bits the records name.
           dropped(Key{0x73, 0x00, 0x73, kNoMods, 0, 0x01}),
           dropped(Key{0x0B, 0x00, 0x0B, kShiftL}),  // record 5
           dropped(Key{0x0B, 0x00, 0x0B, kShiftR}),
           ok(Key{0x0B, 0x00, 0x0B, kNoMods}),
           ok(Key{0x0B, 0x00, 0x0B, kShiftL, 0, 0x02}),
           // A left- or right-hand Ctrl or Alt bit alone counts as Ctrl or
           // Alt down: Shift with key 0B passes with any of them.
           ok(Key{0x0B, 0x00, 0x0B, 0x0100 | kShiftL}),
           ok(Key{0x0B, 0x00, 0x0B, 0x0200 | kShiftL}),
           ok(Key{0x0B, 0x00, 0x0B, 0x0400 | kShiftL}),
           ok(Key{0x0B, 0x00, 0x0B, 0x0800 | kShiftL}),
           // Records 1-3 need a same-layout handle: 1A is remapped instead.
           {shift1A, DEZID_OK, Key{0x29, 0x60, 0x29, kShiftL, 0, 0}},
       }},
      {"cross layout, type 5",
       {81, 5, 0, 932, 942},
       {dropped(key73), ok(Key{0x0B, 0x00, 0x0B, kNoMods, 0, 0x04})}},
      {"same layout, type 0",
       {81, 0, 0, 932, 942},
       {
           dropped(shift1A),  // record 1
           dropped(Key{0x9A, 0x60, 0x1A, kShiftL, 0, 0x02}),
           ok(Key{0x1A, 0x60, 0x1A, kShiftL, 0, 0x03}),  // NLS bit 0x01 lets it pass
           ok(Key{0x1A, 0x60, 0x1A, kShiftL, 0, 0x06}),  // bits 0x06 must be 0x02
           ok(Key{0x1A, 0x40, 0x1A, kNoMods, 0, 0x02}),
           ok(Key{0x1A, 0x00, 0x1A, kAltL | kShiftL, 0, 0x02}),
           dropped(Key{0x0C, 0x5F, 0x0C, kShiftL, 0, 0x02}),  // record 2
           dropped(Key{0x7D, 0x7C, 0x7D, kShiftL, 0, 0x02}),  // record 3
           // Record 6 (73, Shift, NLS 0x02) is disabled.
           ok(Key{0x73, 0x00, 0x73, kShiftL, 0, 0x02}),
           dropped(key73),
       }},
      {"same layout, type 1", {81, 1, 1, 932, 942}, {dropped(shift1A)}},
      {"same layout, type 5",
       {81, 5, 5, 932, 942},
       {dropped(Key{0x2B, 0x7C, 0x2B, kShiftL, 0, 0x02}),
        ok(Key{0x7D, 0x7C, 0x7D, kShiftL, 0, 0x02}),
        dropped(Key{0x29, 0x60, 0x29, kShiftL, 0, 0x02})}},
      {"same layout, type 6",
       {81, 6, 6, 932, 942},
       {dropped(Key{0x29, 0x60, 0x29, kShiftL, 0, 0x02}),
        ok(Key{0x1A, 0x60, 0x1A, kShiftL, 0, 0x02})}},
  });
}

TEST_F(CpGuardTest, OtherHandlesAreNotGuarded) {
  const Key key73{0x73, 0x00, 0x73, kNoMods, 0, 0x08};
  const Key shift1A{0x1A, 0x60, 0x1A, kShiftL, 0, 0x02};
  run(std::vector<Case>{
      {"destination 932", {81, 0, 5, 932, 932}, {{key73, DEZID_OK, withNls(key73, 0)}}},
      {"destination 949", {81, 0, 5, 932, 949}, {{key73, DEZID_OK, withNls(key73, 0)}}},
      {"source 437", {81, 0, 5, 437, 942}, {{key73, DEZID_OK, std::nullopt}}},
      {"source type 10", {81, 10, 0, 932, 942}, {{key73, DEZID_OK, withNls(key73, 0)}}},
      {"source type 11", {81, 11, 11, 932, 942}, {{shift1A, DEZID_OK, withNls(shift1A, 0)}}},
      {"Korea", {82, 0, 0, 932, 942}, {{shift1A, DEZID_OK, withNls(shift1A, 0)}}},
  });
}

}  // namespace
}  // namespace roravuze::testing
