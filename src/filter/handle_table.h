// SPDX-License-Identifier: MIT
// The library's whole mutable state: the handle table, the country code and
// the initialised flag, with the operations that find and allocate entries.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "base/atomic_ref.h"
#include "base/export.h"
#include "filter/handle_entry.h"

namespace roravuze {

inline constexpr int kHandleCount = 100;

// A change of one live entry, written here whole before the entry is, so
// that whoever takes the state's lock after its holder died can finish it.
struct PendingEntryChange {
  HandleEntry after;  // the entry as the change leaves it
  uint16_t entry;     // its index in handleTable
  uint16_t valid;     // 1 from the moment `after` is whole until the change is made
};

// One instance per library load, or one shared by every process of a shared
// instance: plain data only, meaningful at any address, all zero at first.
// Whatever a shared instance holds may have been written by anyone, so
// nothing read from it indexes a table unchecked. Its layout is recorded in
// library_instance.cpp: a change fails the build there until the layout
// version that keeps builds apart is given a new number.
struct LibraryState {
  uint16_t initialized;
  uint16_t countryCode;
  HandleEntry handleTable[kHandleCount];
  // Derived from handleTable and kept in step with it on open and close, so
  // that a lookup costs the same for every entry: the index + 1 of the entry
  // that holds each handle value (0: none), and a bit per free entry.
  uint8_t slotOfHandle[65536];
  uint64_t freeEntries[2];
  PendingEntryChange pending;
};

static_assert(std::is_trivially_copyable_v<LibraryState>);
static_assert(std::is_standard_layout_v<LibraryState>);
static_assert(kHandleCount < 0xFF && kHandleCount <= 128);

// The state this process works on: private or shared, attached at first use;
// and its release.
extern LibraryState* g_libraryState RORAVUZE_INTERNAL;
LibraryState* attachLibraryState();
void releaseLibraryState(LibraryState* state);

inline LibraryState& libraryState() {
  if (g_libraryState == nullptr) g_libraryState = attachLibraryState();
  return *g_libraryState;
}

// Lets go of the attached state; the next call attaches afresh, reading the
// instance setting again. Used by tests to switch instances.
void detachLibraryState();

// The system country code, as the first word of the country information.
uint16_t queryCountryCode();

// Marks every entry free and queries the country, once per instance.
void initFilter(LibraryState& s);

inline void initFilterIfNeeded(LibraryState& s) {
  if (s.initialized == 0) initFilter(s);
}

// The attached state once this process has seen it initialised, else null:
// an attached state never becomes uninitialised again.
extern LibraryState* g_initializedState RORAVUZE_INTERNAL;

// The state that DBKBDOPEN, DBKBDCLOSE, DBKBDNOTIFY and DBKBDTRANSLATE work
// on: attached, and initialised at the first of these calls.
LibraryState& attachAndInitialize();
inline LibraryState& initializedLibraryState() {
  return g_initializedState != nullptr ? *g_initializedState : attachAndInitialize();
}

// The entry that holds handle h, or null: the entry the index names for h,
// which must hold h. Translations look while the table changes: each value
// is read once.
inline HandleEntry* indexedEntry(LibraryState& s, uint16_t h) {
  const unsigned slot = atomicRef(s.slotOfHandle[h]).load(std::memory_order_relaxed);
  return slot == 0 || slot > kHandleCount ? nullptr : &s.handleTable[slot - 1];
}
inline bool holds(const HandleEntry& e, uint16_t h) {
  return atomicRef(const_cast<uint16_t&>(e.handle)).load(std::memory_order_relaxed) == h;
}
inline HandleEntry* findHandle(LibraryState& s, uint16_t h) {
  HandleEntry* e = indexedEntry(s, h);
  return e != nullptr && holds(*e, h) ? e : nullptr;
}

// The first free entry in index order, or null.
inline HandleEntry* allocEntry(LibraryState& s) {
  for (int word = 0; word < 2; ++word) {
    if (s.freeEntries[word] == 0) continue;
    const int index = word * 64 + std::countr_zero(s.freeEntries[word]);
    return index < kHandleCount ? &s.handleTable[index] : nullptr;
  }
  return nullptr;
}

// The changes of the table. Each leaves it consistent at every store that a
// killed process may stop at, or else rebuildAfterCrash() finishes it:
// - claimEntry writes a free entry's settings while it is still free and
//   binds it to h last;
// - changeEntry writes the new entry whole into `pending` first, then over
//   the live one;
// - releaseEntry frees the entry with one store.
// Each makes the entry's generation odd first and even again last, so that
// a translation that overlaps it keeps nothing (see translate_call.cpp).
// The index and the free bits follow each; they are derived, and rebuilt.
// A change of an open entry is a re-open, which sets its whole key state,
// or a notify, which sets the source code page and the guard and keeps the
// swallow mark that the entry's last keystroke left.
enum class EntryChange : uint8_t { kReopen, kNotify };
void claimEntry(LibraryState& s, HandleEntry& e, const HandleEntry& settings, uint16_t h);
void changeEntry(LibraryState& s, HandleEntry& e, const HandleEntry& after, EntryChange change);
void releaseEntry(LibraryState& s, HandleEntry& e);

// Finishes a pending entry change and derives the index and the free bits
// afresh from the entries, after a process died holding the state's lock.
// An entry whose handle another entry already holds is freed. The index
// names every entry that keeps its handle throughout, so that translations
// on it go on.
void rebuildAfterCrash(LibraryState& s);

}  // namespace roravuze
