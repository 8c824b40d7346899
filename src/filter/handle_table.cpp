// SPDX-License-Identifier: MIT
// Lazy initialisation of the handle table and upkeep of its lookup index.
#include "filter/handle_table.h"

#include <cstring>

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

LibraryState& attachAndInitialise() {
  LibraryState& s = libraryState();
  initFilterIfNeeded(s);
  // A shared state whose lock could not be had stays uninitialised, and
  // the next call tries again.
  if (__atomic_load_n(&s.initialized, __ATOMIC_ACQUIRE) != 0) g_initializedState = &s;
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
  if (!lock.taken() || __atomic_load_n(&s.initialized, __ATOMIC_ACQUIRE) != 0) return;
  for (HandleEntry& e : s.handleTable) e.handle = FREE_HANDLE;
  std::memset(s.slotOfHandle, 0, sizeof s.slotOfHandle);
  s.freeEntries[0] = ~uint64_t{0};
  s.freeEntries[1] = (uint64_t{1} << (kHandleCount - 64)) - 1;
  s.pending.valid = 0;
  s.countryCode = queryCountryCode();
  __atomic_store_n(&s.initialized, uint16_t{1}, __ATOMIC_RELEASE);
}

namespace {

void markUsed(LibraryState& s, int index, uint16_t h) {
  s.slotOfHandle[h] = static_cast<uint8_t>(index + 1);
  s.freeEntries[index / 64] &= ~(uint64_t{1} << (index % 64));
}

void setHandle(HandleEntry& e, uint16_t h) { __atomic_store_n(&e.handle, h, __ATOMIC_RELEASE); }

}  // namespace

void claimEntry(LibraryState& s, HandleEntry& e, const HandleEntry& settings, uint16_t h) {
  const auto index = static_cast<int>(&e - s.handleTable);
  // Everything but the handle, while the entry is still free; then the
  // handle, which makes it an open one.
  std::memcpy(reinterpret_cast<char*>(&e) + sizeof e.handle,
              reinterpret_cast<const char*>(&settings) + sizeof e.handle,
              sizeof e - sizeof e.handle);
  setHandle(e, h);
  markUsed(s, index, h);
}

void changeEntry(LibraryState& s, HandleEntry& e, const HandleEntry& after) {
  s.pending.after = after;
  s.pending.entry = static_cast<uint16_t>(&e - s.handleTable);
  __atomic_store_n(&s.pending.valid, uint16_t{1}, __ATOMIC_RELEASE);
  std::memcpy(&e, &after, sizeof e);
  __atomic_store_n(&s.pending.valid, uint16_t{0}, __ATOMIC_RELEASE);
}

void releaseEntry(LibraryState& s, HandleEntry& e) {
  const auto index = static_cast<int>(&e - s.handleTable);
  const uint16_t h = e.handle;
  setHandle(e, FREE_HANDLE);
  s.slotOfHandle[h] = 0;
  s.freeEntries[index / 64] |= uint64_t{1} << (index % 64);
}

void rebuildAfterCrash(LibraryState& s) {
  if (s.pending.valid != 0 && s.pending.entry < kHandleCount)
    std::memcpy(&s.handleTable[s.pending.entry], &s.pending.after, sizeof(HandleEntry));
  s.pending.valid = 0;
  std::memset(s.slotOfHandle, 0, sizeof s.slotOfHandle);
  s.freeEntries[0] = s.freeEntries[1] = 0;
  for (int index = 0; index < kHandleCount; ++index) {
    HandleEntry& e = s.handleTable[index];
    if (e.handle != FREE_HANDLE && s.slotOfHandle[e.handle] == 0) {
      markUsed(s, index, e.handle);
      continue;
    }
    setHandle(e, FREE_HANDLE);
    s.freeEntries[index / 64] |= uint64_t{1} << (index % 64);
  }
}

}  // namespace roravuze
