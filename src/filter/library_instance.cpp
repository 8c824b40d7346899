// SPDX-License-Identifier: MIT
// The choice between a shared instance of the library state and the
// process's own, by the RORAVUZE_INSTANCE setting, and the release of a
// shared one when the library is unloaded.
#include <cstddef>
#include <cstring>

#include "filter/library_instance.h"

#include "filter/handle_table.h"
#include "platform/host.h"
#include "platform/host_settings.h"

namespace roravuze {
namespace {

// A process shares an instance only with processes of the same layout: the
// version goes into the object's name and header. The checks below spell
// the layout out; when one fails, the layout has changed: give kStateLayout
// the next number and write the new places here. The host's header counts
// too: version 4 took the lock out of it, version 5 gave an entry its
// generation.
constexpr uint32_t kStateLayout = 5;

static_assert(sizeof(LibraryState) == 72192 && alignof(LibraryState) == 64);
static_assert(offsetof(LibraryState, initialized) == 0);
static_assert(offsetof(LibraryState, countryCode) == 2);
static_assert(offsetof(LibraryState, handleTable) == 64);
static_assert(offsetof(LibraryState, slotOfHandle) == 6464);
static_assert(offsetof(LibraryState, freeEntries) == 72000);
static_assert(offsetof(LibraryState, pending) == 72064);
static_assert(sizeof(PendingEntryChange) == 128);
static_assert(offsetof(PendingEntryChange, after) == 0);
static_assert(offsetof(PendingEntryChange, entry) == 64);
static_assert(offsetof(PendingEntryChange, valid) == 66);
static_assert(sizeof(HandleEntry) == 64);
static_assert(offsetof(HandleEntry, handle) == 0);
static_assert(offsetof(HandleEntry, srcMapCount) == 2);
static_assert(offsetof(HandleEntry, dstMapCount) == 4);
static_assert(offsetof(HandleEntry, reserved) == 6);
static_assert(offsetof(HandleEntry, settings) == 8);
static_assert(offsetof(HandleEntry, keyWord) == 16 && sizeof(HandleEntry::keyWord) == 8);
static_assert(offsetof(HandleSettings, srcKbdType) == 0 && sizeof(HandleSettings::srcKbdType) == 1);
static_assert(offsetof(HandleSettings, dstKbdType) == 1 && sizeof(HandleSettings::dstKbdType) == 1);
static_assert(offsetof(HandleSettings, srcMap) == 2 && sizeof(HandleSettings::srcMap) == 1);
static_assert(offsetof(HandleSettings, dstMap) == 3 && sizeof(HandleSettings::dstMap) == 1);
static_assert(offsetof(HandleSettings, sameLayout) == 4 && sizeof(HandleSettings::sameLayout) == 1);
static_assert(offsetof(HandleSettings, nlsPassThrough) == 5);
static_assert(offsetof(HandleSettings, dstCodePage) == 6 &&
              sizeof(HandleSettings::dstCodePage) == 2);

LibraryState g_privateState;
host::SharedMemoryStatus g_instanceStatus = host::SharedMemoryStatus::kPrivateBySetting;

}  // namespace

uint32_t libraryStateLayout() { return kStateLayout; }

bool isSharedState(const LibraryState* state) { return state != &g_privateState; }

host::SharedMemoryStatus instanceStatus() { return g_instanceStatus; }

LibraryState* attachLibraryState() {
  const host::InstanceSetting instance = host::instanceFromSettings();
  if (instance.shared) {
    void* memory = host::attachSharedMemory(instance.name, kStateLayout, sizeof(LibraryState),
                                            &g_instanceStatus);
    if (memory != nullptr) return static_cast<LibraryState*>(memory);
  }
  return &g_privateState;
}

void releaseLibraryState(LibraryState* state) {
  g_instanceStatus = host::SharedMemoryStatus::kPrivateBySetting;
  if (state == &g_privateState) {
    // A private state attached afresh is as at a first load.
    std::memset(&g_privateState, 0, sizeof g_privateState);
    return;
  }
  host::detachSharedMemory(state, sizeof(LibraryState));
}

#ifndef _WIN32
// Unloading the library (dlclose, or the end of the process) lets go of the
// shared instance: its mapping and its descriptor. Windows does the same in
// the DLL's entry point.
__attribute__((destructor)) static void detachOnUnload() { detachLibraryState(); }
#endif

}  // namespace roravuze
