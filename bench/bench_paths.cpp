// SPDX-License-Identifier: MIT
// The translation paths: the keystrokes each path types and their outcomes.
#include "bench_paths.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "base/key_record.h"
#include "filter/handle_table.h"
#include "typing_stream.h"

namespace roravuze::bench {
namespace {

constexpr KeyRecord key(uint8_t rawScan, uint8_t charCode, uint8_t scanCode, uint16_t shift = 0) {
  KeyRecord k{};
  k.rawScan = rawScan;
  k.charCode = charCode;
  k.scanCode = scanCode;
  setShiftState(k, shift);
  return k;
}

constexpr KeyRecord withNls(KeyRecord k, uint8_t nlsShift) {
  k.nlsShift = nlsShift;
  return k;
}

constexpr uint16_t kCapsLockDown = 0x4000;  // a lock-key bit, kept by every rewrite

// Letter 'a', unshifted.
constexpr KeyRecord kLetterA = key(0x1E, 'a', 0x1E);
constexpr std::array kLetterKeys = {kLetterA};
constexpr std::array kLetterUnchanged = {Outcome{DEZID_OK, kLetterA}};

// Shift with the key 0x70 of a type-0 keyboard: function 3.
constexpr KeyRecord kShift70 = key(0x70, 0x00, 0x70, kLeftShift);
constexpr std::array kShift70Keys = {kShift70};
constexpr std::array kShift70Outcomes = {Outcome{DEZID_OK, withNls(kShift70, 0x0A)}};

// '@' on key 0x1A of type 0 sits on key 0x29 of type 5.
constexpr std::array kAtSignKeys = {key(0x1A, 0x40, 0x1A)};
constexpr std::array kAtSignOutcomes = {Outcome{DEZID_OK, key(0x29, 0x40, 0x29)}};

// Taiwan, type 0 to type 1: Ctrl with key 0x2B (character 0x1C) is found in
// the last pair of the destination table, key 0x7D under Ctrl.
constexpr std::array kCtrl2BKeys = {key(0x2B, 0x1C, 0x2B, kCtrl | kLeftCtrl)};
constexpr std::array kCtrl2BOutcomes = {
    Outcome{DEZID_OK, key(0x7D, 0x1C, 0x7D, kCtrl | kLeftCtrl)}};

// Shift with Caps Lock on type 0 is Alt with Caps Lock on type 5.
constexpr std::array kShiftCapsKeys = {key(0x3A, 0x00, 0x3A, kCapsLockDown | kLeftShift)};
constexpr std::array kShiftCapsOutcomes = {
    Outcome{DEZID_OK, key(0x3A, 0x80, 0x00, kCapsLockDown | kAlt | kLeftAlt)}};

// Ctrl with key 0x1A has no counterpart on type 5: its press is discarded and
// its release swallowed.
constexpr KeyRecord kCtrl1A = key(0x1A, 0x00, 0x1A, kCtrl | kLeftCtrl);
constexpr KeyRecord kCtrl1AUp = key(0x9A, 0x00, 0x1A, kCtrl | kLeftCtrl);
constexpr std::array kCtrl1AKeys = {kCtrl1A, kCtrl1AUp};
constexpr std::array kCtrl1AOutcomes = {Outcome{DEZID_DISCARD, kCtrl1A},
                                        Outcome{DEZID_DISCARD, kCtrl1AUp}};

// Two keys that the 932 -> 942 guard discards, typed in turn so that neither
// is the release or repeat of the other and each runs through the guard: key
// 0x73 unshifted, then Shift with key 0x0B.
constexpr KeyRecord kKey73 = key(0x73, 0x5C, 0x73);
constexpr KeyRecord kShift0B = key(0x0B, 0x00, 0x0B, kLeftShift);
constexpr std::array kGuardKeys = {kKey73, kShift0B};
constexpr std::array kGuardOutcomes = {Outcome{DEZID_DISCARD, kKey73},
                                       Outcome{DEZID_DISCARD, kShift0B}};

std::array<BenchPath, 9> makePaths() {
  return {{
      {"passthrough", "Japan, same layout, source code page 437", 81, "932,932", 0, 0, 437, 932,
       kLetterKeys, kLetterUnchanged},
      {"same-ordinary", "Japan, same layout, an ordinary letter", 81, "932,932", 0, 0, 932, 932,
       kLetterKeys, kLetterUnchanged},
      {"same-special", "Japan, same layout type 0, Shift with key 0x70", 81, "932,932", 0, 0, 932,
       932, kShift70Keys, kShift70Outcomes},
      {"cross-remap", "Japan, type 0 -> 5, key 0x1A unshifted", 81, "932,932", 5, 0, 932, 932,
       kAtSignKeys, kAtSignOutcomes},
      {"cross-remap-far", "Taiwan, type 0 -> 1, Ctrl with key 0x2B", 88, "950,950", 1, 0, 950, 950,
       kCtrl2BKeys, kCtrl2BOutcomes},
      {"cross-function4", "Japan, type 0 -> 5, Shift with Caps Lock", 81, "932,932", 5, 0, 932, 932,
       kShiftCapsKeys, kShiftCapsOutcomes},
      {"discard-swallow", "Japan, type 0 -> 5, Ctrl with key 0x1A, press and release", 81,
       "932,932", 5, 0, 932, 932, kCtrl1AKeys, kCtrl1AOutcomes},
      {"guard-discard", "Japan, 932 -> 942, key 0x73 and Shift with key 0x0B in turn", 81,
       "932,942", 5, 0, 932, 942, kGuardKeys, kGuardOutcomes},
      {"mixed",
       "Japan, type 0 -> 5, a typed text",
       81,
       "932,932",
       5,
       0,
       932,
       932,
       japaneseTypingStream(),
       {}},
  }};
}

constexpr uint16_t kFirstHandle = 0x4000;
constexpr uint16_t kHandleStep = 7;

std::string hex(const KeyRecord& k) {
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

std::string checkPass(const BenchPath& path, uint16_t handle) {
  for (size_t i = 0; i < path.keys.size(); ++i) {
    KeyRecord k = path.keys[i];
    const uint16_t r = DBKBDTRANSLATE(handle, &k);
    const std::string where =
        std::string(path.name) + " key " + std::to_string(i) + " (" + hex(path.keys[i]) + "): ";
    if (path.outcomes.empty()) {
      if (r != DEZID_OK && r != DEZID_DISCARD) return where + "result " + std::to_string(r);
      continue;
    }
    const Outcome& want = path.outcomes[i];
    if (r != want.result)
      return where + "result " + std::to_string(r) + ", expected " + std::to_string(want.result);
    if (std::memcmp(&k, &want.record, sizeof k) != 0)
      return where + "record " + hex(k) + ", expected " + hex(want.record);
  }
  return {};
}

}  // namespace

std::span<const BenchPath> benchPaths() {
  static const std::array<BenchPath, 9> paths = makePaths();
  return paths;
}

const BenchPath* findBenchPath(std::string_view name) {
  for (const BenchPath& p : benchPaths())
    if (p.name == name) return &p;
  return nullptr;
}

std::string_view entryName(Entry entry) { return entry == Entry::First ? "first" : "last"; }

uint16_t preparePath(const BenchPath& path, Entry entry, std::string* problem) {
  problem->clear();
  ::setenv("RORAVUZE_INSTANCE", "private", 1);
  ::setenv("RORAVUZE_COUNTRY", std::to_string(path.country).c_str(), 1);
  ::setenv("RORAVUZE_CODEPAGES", path.codePages, 1);
  detachLibraryState();

  const auto handleAt = [](int index) {
    return static_cast<uint16_t>(kFirstHandle + index * kHandleStep);
  };
  for (int i = 0; i < kOpenHandles; ++i) {
    const uint16_t r = DBKBDOPEN(handleAt(i), path.dstKbdType, path.srcKbdType, path.srcCodePage,
                                 path.dstCodePage);
    if (r != DEZID_OK && r != DEZID_LAYOUTS_DIFFER) {
      *problem = "DBKBDOPEN gave " + std::to_string(r);
      return 0;
    }
  }
  const int index = entry == Entry::First ? 0 : kOpenHandles - 1;
  const uint16_t handle = handleAt(index);
  LibraryState& s = libraryState();
  if (findHandle(s, handle) != &s.handleTable[index]) {
    *problem = "the handle is not in entry " + std::to_string(index);
    return 0;
  }
  *problem = checkPass(path, handle);
  // Open again: the measured keystrokes start on a freshly opened entry.
  DBKBDOPEN(handle, path.dstKbdType, path.srcKbdType, path.srcCodePage, path.dstCodePage);
  return handle;
}

}  // namespace roravuze::bench
