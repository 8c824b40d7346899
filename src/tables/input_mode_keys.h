// SPDX-License-Identifier: MIT
// The special-key groups: for each keyboard family, the function of each
// input-mode key under each shift column and what the key delivers there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/export.h"
#include "base/key_record.h"

namespace roravuze {

struct InputModeKeyCell {
  uint8_t function;  // a KeyFunction
  uint8_t charCode;  // what the key delivers in this column
  uint8_t scanCode;
};

struct InputModeKeyRecord {
  uint8_t scan;                          // key code: rawScan without the release bit, or 0xF1/0xF2
  bool e0Only;                           // matches only keys with the secondary-key bit
  InputModeKeyCell cells[kColumnCount];  // Normal, Shift, Alt, Ctrl
};

// Groups by country (J Japan, T Taiwan, K Korea) and number.
enum class InputModeKeyGroupId : uint8_t {
  kNone = 0,
  kSJ1,
  kSJ2,
  kSJ3,
  kST1,
  kST2,
  kST3,
  kST4,
  kSK1,
  kSK2,
  kSK3,
  kSK4,
  kSK5,
};

inline constexpr size_t kInputModeKeyGroupCount = 13;  // InputModeKeyGroupId::kNone to kSK5
// Every function in the groups is below this (checked with the groups).
inline constexpr size_t kFunctionLimit = 64;
// A group holds fewer records than this (checked with the groups).
inline constexpr size_t kRecordLimit = 16;

// Where a function sits on a keyboard: the first cell of its group, record
// by record and columns 0-3 within a record, that carries it.
struct FunctionKey {
  uint8_t found;  // 1 when a cell carries the function
  uint8_t scan;   // the record's key code
  uint8_t charCode;
  uint8_t scanCode;
  uint8_t column;  // the cell's column
  bool e0Only;     // the record's key is a secondary key
};

// The answers of the searches in a group, derived from the groups at compile
// time, so that a search costs one load whatever the group's length.
struct InputModeKeyLookups {
  // By InputModeKeyGroupId, by rawScan plus 256 when keyFlags carries the
  // secondary-key bit, and by column: the function of the cell of the first
  // record that fits the key, FN_NONE when none fits. The key code is
  // keyCodeOf(rawScan) with the whole-byte keys in the groups of Korea. An
  // e0Only record fits secondary keys only.
  uint8_t functionOfRaw[kInputModeKeyGroupCount][512][kColumnCount];
  // By group and function.
  FunctionKey keyOfFunction[kInputModeKeyGroupCount][kFunctionLimit];
};
extern const InputModeKeyLookups inputModeKeyLookups RORAVUZE_INTERNAL;

}  // namespace roravuze
