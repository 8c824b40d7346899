// SPDX-License-Identifier: MIT
// Lazy initialisation of the handle table and upkeep of its lookup index.
#include "filter/handle_table.h"

#include <cstring>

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
  g_initializedState = &s;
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
  for (HandleEntry& e : s.handleTable) e.handle = FREE_HANDLE;
  std::memset(s.slotOfHandle, 0, sizeof s.slotOfHandle);
  s.freeEntries[0] = ~uint64_t{0};
  s.freeEntries[1] = (uint64_t{1} << (kHandleCount - 64)) - 1;
  s.countryCode = queryCountryCode();
  s.initialized = 1;
}

void claimEntry(LibraryState& s, HandleEntry& e, uint16_t h) {
  const auto index = static_cast<int>(&e - s.handleTable);
  e.handle = h;
  s.slotOfHandle[h] = static_cast<uint8_t>(index + 1);
  s.freeEntries[index / 64] &= ~(uint64_t{1} << (index % 64));
}

void releaseEntry(LibraryState& s, HandleEntry& e) {
  const auto index = static_cast<int>(&e - s.handleTable);
  s.slotOfHandle[e.handle] = 0;
  e.handle = FREE_HANDLE;
  s.freeEntries[index / 64] |= uint64_t{1} << (index % 64);
}

}  // namespace roravuze
