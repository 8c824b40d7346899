// SPDX-License-Identifier: MIT
// The choice between a shared instance of the library state and the
// process's own, by the RORAVUZE_INSTANCE setting, and the release of a
// shared one when the library is unloaded.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "filter/library_instance.h"

#include "filter/handle_table.h"
#include "platform/host.h"
#include "platform/host_settings.h"

namespace roravuze {
namespace {

// The number of members of an aggregate, counted by how many initialisers
// it takes: a member added anywhere changes it.
struct AnyMember {
  template <typename T>
  constexpr operator T() const;  // never defined: used in unevaluated checks only
};
template <typename T, typename... Members>
constexpr size_t memberCount() {
  if constexpr (requires { T{Members{}..., AnyMember{}}; })
    return memberCount<T, Members..., AnyMember>();
  else
    return sizeof...(Members);
}

struct FieldPlace {
  size_t offset;
  size_t size;
};

// Folds the places of the fields into one number (FNV-1a).
constexpr uint64_t fingerprint(std::initializer_list<FieldPlace> fields) {
  uint64_t hash = 0xcbf29ce484222325;
  for (const FieldPlace f : fields) {
    for (const size_t value : {f.offset, f.size}) {
      hash ^= value;
      hash *= 0x100000001b3;
    }
  }
  return hash;
}

#define RORAVUZE_FIELD(type, field) \
  FieldPlace { offsetof(type, field), sizeof(type::field) }

// The layout of LibraryState, as processes of one shared instance must agree
// on it: every field's offset and size, the sizes of the structures inside.
constexpr uint64_t kStateFingerprint = fingerprint({
    {sizeof(LibraryState), alignof(LibraryState)},
    {sizeof(HandleEntry), memberCount<HandleEntry>()},
    {sizeof(KeyRecord), sizeof(RemapTableId)},
    {sizeof(PendingEntryChange), memberCount<PendingEntryChange>()},
    RORAVUZE_FIELD(LibraryState, initialized),
    RORAVUZE_FIELD(LibraryState, countryCode),
    RORAVUZE_FIELD(LibraryState, handleTable),
    RORAVUZE_FIELD(LibraryState, slotOfHandle),
    RORAVUZE_FIELD(LibraryState, freeEntries),
    RORAVUZE_FIELD(LibraryState, pending),
    RORAVUZE_FIELD(PendingEntryChange, after),
    RORAVUZE_FIELD(PendingEntryChange, entry),
    RORAVUZE_FIELD(PendingEntryChange, valid),
    RORAVUZE_FIELD(HandleEntry, handle),
    RORAVUZE_FIELD(HandleEntry, sameLayout),
    RORAVUZE_FIELD(HandleEntry, cpGuard),
    RORAVUZE_FIELD(HandleEntry, dstKbdType),
    RORAVUZE_FIELD(HandleEntry, srcKbdType),
    RORAVUZE_FIELD(HandleEntry, nlsPassThrough),
    RORAVUZE_FIELD(HandleEntry, srcCodePage),
    RORAVUZE_FIELD(HandleEntry, dstCodePage),
    RORAVUZE_FIELD(HandleEntry, work),
    RORAVUZE_FIELD(HandleEntry, srcMap),
    RORAVUZE_FIELD(HandleEntry, dstMap),
    RORAVUZE_FIELD(HandleEntry, srcMapCount),
    RORAVUZE_FIELD(HandleEntry, dstMapCount),
    RORAVUZE_FIELD(HandleEntry, remapped),
    RORAVUZE_FIELD(HandleEntry, swallowPending),
    RORAVUZE_FIELD(HandleEntry, swallowScan),
});
#undef RORAVUZE_FIELD

// A process shares an instance only with processes of the same layout: the
// version goes into the object's name and header. When the check below
// fails, the layout has changed: give kStateLayout the next number and
// record the new fingerprint the compiler shows. The host's header counts
// too: version 4 took the lock out of it.
constexpr uint32_t kStateLayout = 4;
template <uint64_t Seen>
constexpr bool layoutIsRecorded() {
  static_assert(Seen == 14070340358958363349u,
                "LibraryState changed: bump kStateLayout and record the new fingerprint");
  return true;
}
static_assert(layoutIsRecorded<kStateFingerprint>());

LibraryState g_privateState;
host::SharedMemoryStatus g_instanceStatus = host::SharedMemoryStatus::Attached;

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
  g_instanceStatus = host::SharedMemoryStatus::Attached;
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
