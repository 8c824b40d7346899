// SPDX-License-Identifier: MIT
// Equal keyboard types: the special key's function becomes NLS shift bits,
// combinations without a function are dropped.
#include <gtest/gtest.h>

#include "translation_cases.h"

namespace roravuze::testing {
namespace {

constexpr Handle kJapan0{81, 0, 0, 932, 932};
constexpr Handle kJapan1{81, 1, 1, 932, 932};
constexpr Handle kJapan5{81, 5, 5, 932, 932};
constexpr Handle kJapan6{81, 6, 6, 932, 932};
constexpr Handle kKorea0{82, 0, 0, 949, 949};
constexpr Handle kKorea1{82, 1, 1, 949, 949};
constexpr Handle kKorea5{82, 5, 5, 949, 949};
constexpr Handle kKorea10{82, 10, 10, 949, 949};
constexpr Handle kKorea11{82, 11, 11, 949, 949};
constexpr Handle kTaiwan0{88, 0, 0, 950, 950};
constexpr Handle kTaiwan1{88, 1, 1, 950, 950};
constexpr Handle kTaiwan5{88, 5, 5, 950, 950};

// Bits the key brings along; the stage rebuilds the byte from scratch.
constexpr uint8_t kStaleNls = 0x24;

using SameLayoutTest = TranslationTest;

TEST_F(SameLayoutTest, TheKeysFunctionGivesTheNlsByteOrDropsTheKey) {
  struct Row {
    const char* name;
    Handle handle;
    uint8_t rawScan;
    uint16_t shiftState;
    uint16_t keyFlags;
    uint16_t result;
    uint8_t nlsOut;
  };
  const Row rows[] = {
      {"Japan, ordinary key", kJapan0, 0x1E, kNoMods, 0, DEZID_OK, 0x00},
      {"Japan 0, 29: 8", kJapan0, 0x29, kNoMods, 0, DEZID_OK, 0x01},
      {"Japan 0, Alt 29: 9", kJapan0, 0x29, kAltL, 0, DEZID_OK, 0x80},
      {"Japan 0, Shift 29: blocked", kJapan0, 0x29, kShiftL, 0, DEZID_DISCARD, 0x00},
      {"Japan 0, Caps Lock: 1", kJapan0, 0x3A, kNoMods | kLocks, 0, DEZID_OK, 0x08},
      {"Japan 0, Caps Lock release: 1", kJapan0, 0xBA, kNoMods, 0, DEZID_OK, 0x08},
      {"Japan 0, Shift Caps Lock: 4 sets nothing", kJapan0, 0x3A, kShiftR, 0, DEZID_OK, 0x00},
      {"Japan 0, Alt Caps Lock: 10 sets nothing", kJapan0, 0x3A, kAltR, 0, DEZID_OK, 0x00},
      {"Japan 0, Ctrl Caps Lock: blocked", kJapan0, 0x3A, kCtrlL, 0, DEZID_DISCARD, 0x00},
      {"Japan 0, 70: 2", kJapan0, 0x70, kNoMods, 0, DEZID_OK, 0x0C},
      {"Japan 0, Shift 70: 3", kJapan0, 0x70, kShiftL, 0, DEZID_OK, 0x0A},
      {"Japan 0, Shift 70 without NLS bits", kJapan0, 0x70, kShiftL, 0x0040, DEZID_OK, 0x00},
      {"Japan 0, Alt 70: 5", kJapan0, 0x70, kAltL, 0, DEZID_OK, 0x40},
      {"Japan 0, Ctrl Alt 70: Alt wins", kJapan0, 0x70, kAltL | kCtrlL, 0, DEZID_OK, 0x40},
      {"Japan 0, Ctrl Shift 70: Ctrl wins", kJapan0, 0x70, kCtrlL | kShiftL, 0, DEZID_DISCARD,
       0x00},
      {"Japan 0, F1 is key 71", kJapan0, 0xF1, kNoMods, 0, DEZID_OK, 0x00},
      {"Japan 1 shares the group", kJapan1, 0x3A, kNoMods, 0, DEZID_OK, 0x08},
      {"Japan 1, 7B unlisted", kJapan1, 0x7B, kNoMods, 0, DEZID_OK, 0x00},
      {"Japan 5, right Alt: 2", kJapan5, 0x38, kNoMods, kE0, DEZID_OK, 0x0C},
      {"Japan 5, left Alt unlisted", kJapan5, 0x38, kNoMods, 0, DEZID_OK, 0x00},
      {"Japan 5, Alt right Alt: 5", kJapan5, 0x38, kAltR, kE0, DEZID_OK, 0x40},
      {"Japan 5, Shift right Alt: blocked", kJapan5, 0x38, kShiftL, kE0, DEZID_DISCARD, 0x00},
      {"Japan 5, 77: 6", kJapan5, 0x77, kNoMods, 0, DEZID_OK, 0x10},
      {"Japan 5, Alt 77: 7", kJapan5, 0x77, kAltL, 0, DEZID_OK, 0x11},
      {"Japan 5, 68: 9", kJapan5, 0x68, kNoMods, 0, DEZID_OK, 0x80},
      {"Japan 5, Ctrl 68: 11 sets nothing", kJapan5, 0x68, kCtrlL, 0, DEZID_OK, 0x00},
      {"Japan 5, 67: 12 sets nothing", kJapan5, 0x67, kNoMods, 0, DEZID_OK, 0x00},
      {"Japan 6, 77: 8", kJapan6, 0x77, kNoMods, 0, DEZID_OK, 0x01},
      {"Japan 6, Shift 70: 9", kJapan6, 0x70, kShiftL, 0, DEZID_OK, 0x80},
      {"Japan 6, Alt Caps Lock: blocked", kJapan6, 0x3A, kAltL, 0, DEZID_DISCARD, 0x00},
      {"Korea 11, F1: 42", kKorea11, 0xF1, kNoMods, 0, DEZID_OK, 0x40},
      {"Korea 11, Shift F1: 41", kKorea11, 0xF1, kShiftL, 0, DEZID_OK, 0x80},
      {"Korea 11, F2: 43", kKorea11, 0xF2, kNoMods, 0, DEZID_OK, 0x0C},
      {"Korea 11, Alt F2: 44", kKorea11, 0xF2, kAltL, 0, DEZID_OK, 0x0A},
      {"Korea 11, key 71 is not F1", kKorea11, 0x71, kNoMods, 0, DEZID_OK, 0x00},
      {"Korea 11, Caps Lock: 4 sets nothing", kKorea11, 0x3A, kNoMods, 0, DEZID_OK, 0x00},
      {"Korea 11, Alt Caps Lock: 8", kKorea11, 0x3A, kAltL, 0, DEZID_OK, 0x01},
      {"Korea 11, 0D: listed with 0", kKorea11, 0x0D, kNoMods, 0, DEZID_OK, 0x00},
      {"Korea 11, Ctrl 0D: blocked", kKorea11, 0x0D, kCtrlL, 0, DEZID_DISCARD, 0x00},
      {"Korea 10, right Ctrl key: 43", kKorea10, 0x1D, kNoMods, kE0, DEZID_OK, 0x0C},
      {"Korea 10, left Ctrl key unlisted", kKorea10, 0x1D, kNoMods, 0, DEZID_OK, 0x00},
      {"Korea 10, Shift right Alt key: 41", kKorea10, 0x38, kShiftL, kE0, DEZID_OK, 0x80},
      {"Korea 1, 7B: 42", kKorea1, 0x7B, kNoMods, 0, DEZID_OK, 0x40},
      {"Korea 1, Shift 70: blocked", kKorea1, 0x70, kShiftL, 0, DEZID_DISCARD, 0x00},
      {"Korea 5, Caps Lock: 1", kKorea5, 0x3A, kNoMods, 0, DEZID_OK, 0x08},
      {"Korea 5, Alt 77: 7", kKorea5, 0x77, kAltL, 0, DEZID_OK, 0x11},
      {"Korea 0 has no group", kKorea0, 0x3A, kCtrlL, 0, DEZID_OK, 0x00},
      {"Taiwan 0, Caps Lock: 4 on type 0", kTaiwan0, 0x3A, kNoMods, 0, DEZID_OK, 0x08},
      {"Taiwan 0, Shift Caps Lock: blocked", kTaiwan0, 0x3A, kShiftL, 0, DEZID_DISCARD, 0x00},
      {"Taiwan 0, Shift space: 8", kTaiwan0, 0x39, kShiftL, 0, DEZID_OK, 0x01},
      {"Taiwan 0, Ctrl space: 9", kTaiwan0, 0x39, kCtrlL, 0, DEZID_OK, 0x8A},
      {"Taiwan 0, space: listed with 0", kTaiwan0, 0x39, kNoMods, 0, DEZID_OK, 0x00},
      {"Taiwan 0, Ctrl left Shift: 53", kTaiwan0, 0x2A, kCtrlL | kShiftL, 0, DEZID_OK, 0x00},
      {"Taiwan 0, left Shift: 0", kTaiwan0, 0x2A, kShiftL, 0, DEZID_OK, 0x00},
      {"Taiwan 1, Shift Caps Lock: 4 off type 0", kTaiwan1, 0x3A, kShiftL, 0, DEZID_OK, 0x00},
      {"Taiwan 1, Caps Lock: 1", kTaiwan1, 0x3A, kNoMods, 0, DEZID_OK, 0x08},
      {"Taiwan 1, 70: 51", kTaiwan1, 0x70, kNoMods, 0, DEZID_OK, 0x0C},
      {"Taiwan 1, Alt 29: 52", kTaiwan1, 0x29, kAltL, 0, DEZID_OK, 0x0A},
      {"Taiwan 1, Ctrl 70: 9", kTaiwan1, 0x70, kCtrlL, 0, DEZID_OK, 0x8A},
      {"Taiwan 5, Alt Caps Lock: 4 off type 0", kTaiwan5, 0x3A, kAltL, 0, DEZID_OK, 0x00},
      {"Taiwan 5, Alt 77: 7", kTaiwan5, 0x77, kAltL, 0, DEZID_OK, 0x11},
  };
  for (const Row& r : rows) {
    const Key in{r.rawScan,    0x00,       static_cast<uint8_t>(r.rawScan & 0x7F),
                 r.shiftState, r.keyFlags, kStaleNls};
    run(Case{r.name, r.handle, {{in, r.result, withNls(in, r.nlsOut)}}});
  }
}

TEST_F(SameLayoutTest, ReleaseOfADroppedKeyGoesWithIt) {
  const Key ctrlPress{0x70, 0x00, 0x70, kCtrlL, 0, kStaleNls};
  const Key ctrlRelease{0xF0, 0x00, 0x70, kCtrlL, 0, kStaleNls};
  const Key other{0x1E, 'a', 0x1E, kNoMods, 0, kStaleNls};
  run(Case{"Japan 0, Ctrl 70",
           kJapan0,
           {
               {ctrlPress, DEZID_DISCARD, withNls(ctrlPress, 0)},  // written back
               {ctrlRelease, DEZID_DISCARD, std::nullopt},         // swallowed
               {other, DEZID_OK, withNls(other, 0)},
               // The mark is gone: this release runs through the stage again.
               {ctrlRelease, DEZID_DISCARD, withNls(ctrlRelease, 0)},
           }});
}

TEST_F(SameLayoutTest, PassThroughAndCountriesWithoutTablesLeaveTheRecordAlone) {
  const Key blocked{0x3A, 0x00, 0x3A, kCtrlL, 0, kStaleNls};  // Ctrl Caps Lock
  const Key special{0x70, 0x00, 0x70, kNoMods, 0, kStaleNls};
  const std::vector<Step> untouched = {
      {blocked, DEZID_OK, std::nullopt},
      {special, DEZID_OK, std::nullopt},
  };
  run(std::vector<Case>{
      {"Japan 0, pass-through", {81, 0, 0, 932, 932, 1}, untouched},
      {"Korea 1, pass-through", {82, 1, 1, 949, 949, 1}, untouched},
      {"PRC", {86, 0, 0, 932, 932}, untouched},
      {"PRC, 950", {86, 1, 1, 950, 950}, untouched},
      {"country 1", {1, 0, 0, 932, 932}, untouched},
  });
}

}  // namespace
}  // namespace roravuze::testing
