// SPDX-License-Identifier: MIT
// The choice between a shared instance of the library state and the
// process's own, by the RORAVUZE_INSTANCE setting.
#include <cstring>

#include "filter/library_state.h"
#include "platform/host.h"
#include "platform/host_settings.h"

namespace roravuze::host {
namespace {

LibraryState g_privateState;

}  // namespace

LibraryState* attachState() {
  const InstanceSetting instance = instanceFromSettings();
  if (instance.shared) {
    if (LibraryState* state = attachSharedState(instance.name)) return state;
  }
  return &g_privateState;
}

void detachState(LibraryState* state) {
  if (state == &g_privateState) {
    // A private state attached afresh is as at a first load.
    std::memset(&g_privateState, 0, sizeof g_privateState);
    return;
  }
  detachSharedState(state);
}

}  // namespace roravuze::host
