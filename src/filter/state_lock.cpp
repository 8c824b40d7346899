// SPDX-License-Identifier: MIT
// The shared instance's lock, taken through the host, and the mending of
// the table after a holder died.
#include "filter/state_lock.h"

#include "filter/library_instance.h"
#include "platform/host.h"

namespace roravuze {

StateLock::StateLock(LibraryState& s) : locked_(nullptr), taken_(true) {
  if (!isSharedState(&s)) return;
  switch (host::lockSharedMemory(&s)) {
    case host::SharedLock::kTakenAfterDeath:
      // An uninitialised state is initialised whole by whoever comes next.
      if (s.initialized != 0) rebuildAfterCrash(s);
      locked_ = &s;
      break;
    case host::SharedLock::kTaken:
      locked_ = &s;
      break;
    case host::SharedLock::kFailed:
      // Changing the table unlocked could tear it for every process.
      taken_ = false;
      break;
  }
}

StateLock::~StateLock() {
  if (locked_ != nullptr) host::unlockSharedMemory(locked_);
}

}  // namespace roravuze
