// SPDX-License-Identifier: MIT
// The library's whole mutable state: the handle table, the country code and
// the initialised flag, with the operations that find and allocate entries.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "base/export.h"
#include "base/key_record.h"
#include "roravuze.h"
#include "tables/remap_table_id.h"
#include "tables/special_key_groups.h"

namespace roravuze {

inline constexpr uint16_t FREE_HANDLE = DEZID_FREE_HANDLE;
inline constexpr int kHandleCount = 100;

// The decisions a translation on an entry takes from the entry's settings
// and the country code, made whenever the settings change and whenever the
// country code differs from the one the plan was made for, so that a
// keystroke reads them instead of working them out (translate/
// translation_plan.h gives their meaning).
struct TranslationPlan {
  // The country code the plan was made for; kPlanStale (no country code)
  // while the source code page is still to be resolved.
  uint32_t madeFor;
  uint8_t mode;              // what follows the guard
  uint8_t flags;             // details of the source keyboard
  uint8_t sourceGroup;       // special-key group of the source keyboard
  uint8_t destinationGroup;  // special-key group of the destination keyboard
  uint8_t sourceRemapRow;    // lookup row of the source remap table
  uint8_t remapPairRow;      // lookup row of the two remap tables
  uint8_t nlsColumn;         // country column of the NLS bits
  uint8_t guardColumn;       // scan column of the code-page guard, if it acts
  uint8_t crossRow;          // row of the source keyboard in the cross-layout decisions
  // The destination keyboard's key for Caps Lock, the one function the
  // cross-layout stage retypes: one load less than looking it up by group.
  FunctionKey capsLockKey;
};
inline constexpr uint32_t kPlanStale = 0xFFFFFFFF;

struct alignas(64) HandleEntry {
  uint16_t handle;      // FREE_HANDLE marks a free entry
  uint16_t sameLayout;  // 1 when srcKbdType == dstKbdType
  uint16_t cpGuard;     // 1 when the code-page 942 guard is armed
  uint16_t dstKbdType;
  uint16_t srcKbdType;
  uint16_t nlsPassThrough;  // 1: the same-layout stage leaves keys untouched
  uint16_t srcCodePage;     // 0: take the system's code page at the next key
  uint16_t dstCodePage;
  KeyRecord work;  // working copy of the record being translated
  RemapTableId srcMap;
  RemapTableId dstMap;
  uint16_t srcMapCount;
  uint16_t dstMapCount;
  uint16_t remapped;       // 1 when the remap step rewrote the current key
  uint8_t swallowPending;  // 1: the next key with swallowScan is discarded
  uint8_t swallowScan;     // rawScan of the last discarded key, as received
  // Derived from the fields above and the country code; not a setting.
  TranslationPlan plan;
};

// One instance per library load, or one shared by every process of a shared
// instance: plain data only, meaningful at any address, all zero at first.
struct LibraryState {
  uint16_t initialized;
  uint16_t countryCode;
  HandleEntry handleTable[kHandleCount];
  // Derived from handleTable and kept in step with it on open and close, so
  // that a lookup costs the same for every entry: the index + 1 of the entry
  // that holds each handle value (0: none), and a bit per free entry.
  uint8_t slotOfHandle[65536];
  uint64_t freeEntries[2];
};

// One cache line an entry: a keystroke reads one.
static_assert(sizeof(HandleEntry) == 64);
static_assert(std::is_trivially_copyable_v<LibraryState>);
static_assert(std::is_standard_layout_v<LibraryState>);
static_assert(kHandleCount < 0xFF && kHandleCount <= 128);

// The state this process works on: private or shared, attached at first use.
extern LibraryState* g_libraryState RORAVUZE_INTERNAL;
LibraryState* attachLibraryState();
void releaseLibraryState(LibraryState* state);

inline LibraryState& libraryState() {
  if (g_libraryState == nullptr) [[unlikely]]
    g_libraryState = attachLibraryState();
  return *g_libraryState;
}

// The attached state once this process has seen it initialised, else null.
// An attached state never becomes uninitialised again, so a call that finds
// this set needs neither to attach nor to initialise.
extern LibraryState* g_initializedState RORAVUZE_INTERNAL;

// Lets go of the attached state; the next call attaches afresh, reading the
// instance setting again. Used by tests to switch instances.
void detachLibraryState();

// The system country code, as the first word of the country information.
uint16_t queryCountryCode();

// Marks every entry free and queries the country, once per instance.
void initFilter(LibraryState& s);

inline void initFilterIfNeeded(LibraryState& s) {
  if (s.initialized == 0) [[unlikely]]
    initFilter(s);
}

// The entry that holds handle h, or null. At most one entry holds a value.
inline HandleEntry* findHandle(LibraryState& s, uint16_t h) {
  const uint8_t slot = s.slotOfHandle[h];
  return slot == 0 ? nullptr : &s.handleTable[slot - 1];
}

// The first free entry in index order, or null.
inline HandleEntry* allocEntry(LibraryState& s) {
  for (int word = 0; word < 2; ++word) {
    if (s.freeEntries[word] != 0)
      return &s.handleTable[word * 64 + std::countr_zero(s.freeEntries[word])];
  }
  return nullptr;
}

// Binds entry e to handle h, keeping the derived index in step.
void claimEntry(LibraryState& s, HandleEntry& e, uint16_t h);
// Frees entry e, keeping the derived index in step.
void releaseEntry(LibraryState& s, HandleEntry& e);

}  // namespace roravuze
