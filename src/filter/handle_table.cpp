// SPDX-License-Identifier: MIT
// Lazy initialisation of the handle table and upkeep of its lookup index.
#include "filter/handle_table.h"

#include <cstring>
#include <iterator>

#include "base/atomic_ref.h"
#include "filter/state_lock.h"
#include "platform/os2_services.h"

namespace roravuze {

LibraryState* g_libraryState = nullptr;
LibraryState* g_initializedState = nullptr;

void detachLibraryState() {
  if (g_libraryState != nullptr) releaseLibraryState(g_libraryState);
  g_libraryState = nullptr;
  g_initializedState = nullptr;
}

LibraryState& attachAndInitialize() {
  LibraryState& s = libraryState();
  initFilterIfNeeded(s);
  // A shared state whose lock could not be had stays uninitialised, and
  // the next call tries again.
  if (atomicRef(s.initialized).load(std::memory_order_acquire) != 0) g_initializedState = &s;
  return s;
}

uint16_t queryCountryCode() {
  // Country 0 and code page 0 ask for the current ones; the first word of
  // the result is the country code. The call's result is not examined: a
  // failed query leaves the buffer zero, which reads as country 0.
  uint8_t info[38] = {};
  uint16_t length = 0;
  os2::DosGetCtryInfo(sizeof info, 0, 0, info, &length);
  return static_cast<uint16_t>(info[0] | (info[1] << 8));
}

void initFilter(LibraryState& s) {
  const StateLock lock(s);
  // Another process may have initialised the instance while this one
  // waited for the lock.
  if (!lock.taken() || atomicRef(s.initialized).load(std::memory_order_acquire) != 0) return;
  for (HandleEntry& e : s.handleTable) e.handle = FREE_HANDLE;
  std::memset(s.slotOfHandle, 0, sizeof s.slotOfHandle);
  s.freeEntries[0] = ~uint64_t{0};
  s.freeEntries[1] = (uint64_t{1} << (kHandleCount - 64)) - 1;
  s.pending.valid = 0;
  atomicRef(s.countryCode).store(queryCountryCode(), std::memory_order_relaxed);
  atomicRef(s.initialized).store(uint16_t{1}, std::memory_order_release);
}

namespace {

// Translations read the index while the table changes.
void setSlot(LibraryState& s, uint16_t h, uint8_t slot) {
  atomicRef(s.slotOfHandle[h]).store(slot, std::memory_order_relaxed);
}

void markUsed(LibraryState& s, int index, uint16_t h) {
  setSlot(s, h, static_cast<uint8_t>(index + 1));
  s.freeEntries[index / 64] &= ~(uint64_t{1} << (index % 64));
}

void setHandle(HandleEntry& e, uint16_t h) {
  atomicRef(e.handle).store(h, std::memory_order_relaxed);
}

// Makes the entry's generation odd: from here on no translation keeps what
// it did with the entry. Translations replace the word meanwhile, hence
// the loop. Returns the key state as it then is, at the odd generation.
KeyState beginChange(HandleEntry& e) {
  AtomicRef<uint64_t> word(e.keyWord);
  uint64_t seen = word.load(std::memory_order_relaxed);
  KeyState changing;
  do {
    changing = KeyState(seen);
    changing.setGeneration(changing.generation() + (changing.generation() % 2 == 0 ? 1 : 2));
  } while (!word.compare_exchange_weak(seen, changing.word(), std::memory_order_acquire,
                                       std::memory_order_relaxed));
  return changing;
}

// Ends a change begun with `begun` with the entry's key state `after`,
// under the next, even generation.
void endChange(HandleEntry& e, const KeyState& begun, KeyState after) {
  after.setGeneration(begun.generation() + 1);
  atomicRef(e.keyWord).store(after.word(), std::memory_order_release);
}

void setSettings(HandleEntry& e, const HandleEntry& from) {
  e.srcMapCount = from.srcMapCount;
  e.dstMapCount = from.dstMapCount;
  e.reserved = 0;
  atomicRef(e.settings).store(from.settings, std::memory_order_relaxed);
}

}  // namespace

void claimEntry(LibraryState& s, HandleEntry& e, const HandleEntry& settings, uint16_t h) {
  const auto index = static_cast<int>(&e - s.handleTable);
  // The settings while the entry is still free; then the handle, which
  // makes it an open one.
  const KeyState begun = beginChange(e);
  setSettings(e, settings);
  setHandle(e, h);
  endChange(e, begun, settings.keys());
  markUsed(s, index, h);
}

void changeEntry(LibraryState& s, HandleEntry& e, const HandleEntry& after, EntryChange change) {
  s.pending.after = after;
  s.pending.entry = static_cast<uint16_t>(&e - s.handleTable);
  atomicRef(s.pending.valid).store(uint16_t{1}, std::memory_order_release);
  const KeyState begun = beginChange(e);
  setSettings(e, after);
  setHandle(e, after.handle);
  KeyState keys = after.keys();
  if (change == EntryChange::kNotify) {
    const KeyState asked = keys;
    keys = begun;
    keys.setSrcCodePage(asked.srcCodePage());
    keys.set(KeyState::kCpGuard, asked.cpGuard());
  }
  endChange(e, begun, keys);
  atomicRef(s.pending.valid).store(uint16_t{0}, std::memory_order_release);
}

void releaseEntry(LibraryState& s, HandleEntry& e) {
  const auto index = static_cast<int>(&e - s.handleTable);
  const uint16_t h = e.handle;
  const KeyState begun = beginChange(e);
  setHandle(e, FREE_HANDLE);
  endChange(e, begun, begun);
  setSlot(s, h, 0);
  s.freeEntries[index / 64] |= uint64_t{1} << (index % 64);
}

void rebuildAfterCrash(LibraryState& s) {
  if (s.pending.valid != 0 && s.pending.entry < kHandleCount) {
    HandleEntry& e = s.handleTable[s.pending.entry];
    const HandleEntry& after = s.pending.after;
    const KeyState begun = beginChange(e);
    setSettings(e, after);
    setHandle(e, after.handle);
    endChange(e, begun, after.keys());
  }
  s.pending.valid = 0;
  // The entries first: each handle stays with the first entry that holds
  // it, and the index keeps naming that entry throughout, so that the
  // handles nobody was changing go on translating while the table mends.
  s.freeEntries[0] = s.freeEntries[1] = 0;
  for (int index = 0; index < kHandleCount; ++index) {
    HandleEntry& e = s.handleTable[index];
    // A change the dead holder left under way ends here: the entry's
    // generation is even again.
    const KeyState begun = beginChange(e);
    const uint16_t h = e.handle;
    bool kept = h != FREE_HANDLE;
    for (int earlier = 0; kept && earlier < index; ++earlier)
      kept = s.handleTable[earlier].handle != h;
    if (!kept) setHandle(e, FREE_HANDLE);
    endChange(e, begun, begun);
    if (kept) {
      markUsed(s, index, h);
      continue;
    }
    s.freeEntries[index / 64] |= uint64_t{1} << (index % 64);
  }
  // Then the index: a value names the entry that holds it, or none.
  for (unsigned h = 0; h < std::size(s.slotOfHandle); ++h) {
    const unsigned slot = s.slotOfHandle[h];
    if (slot != 0 && (slot > kHandleCount || s.handleTable[slot - 1].handle != h))
      setSlot(s, static_cast<uint16_t>(h), 0);
  }
}

}  // namespace roravuze
