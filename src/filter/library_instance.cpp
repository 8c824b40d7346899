// SPDX-License-Identifier: MIT
// The choice between a shared instance of the library state and the
// process's own, by the RORAVUZE_INSTANCE setting.
#include <cstring>

#include "filter/handle_table.h"
#include "platform/host.h"
#include "platform/host_settings.h"

namespace roravuze {
namespace {

LibraryState g_privateState;

}  // namespace

LibraryState* attachLibraryState() {
  const host::InstanceSetting instance = host::instanceFromSettings();
  if (instance.shared) {
    if (void* memory = host::attachSharedMemory(instance.name, sizeof(LibraryState)))
      return static_cast<LibraryState*>(memory);
  }
  return &g_privateState;
}

void releaseLibraryState(LibraryState* state) {
  if (state == &g_privateState) {
    // A private state attached afresh is as at a first load.
    std::memset(&g_privateState, 0, sizeof g_privateState);
    return;
  }
  host::detachSharedMemory(state, sizeof(LibraryState));
}

}  // namespace roravuze
