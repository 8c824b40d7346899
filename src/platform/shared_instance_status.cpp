// SPDX-License-Identifier: MIT
// The words for a shared instance's status, the same on every host.
#include "platform/host.h"

namespace roravuze::host {

const char* sharedMemoryStatusText(SharedMemoryStatus status) {
  switch (status) {
    case SharedMemoryStatus::Attached:
      return "shared";
    case SharedMemoryStatus::Absent:
      return "not created yet";
    case SharedMemoryStatus::Idle:
      return "left over, in use by no process";
    case SharedMemoryStatus::NoRuntimeDirectory:
      return "no runtime directory of the user's alone";
    case SharedMemoryStatus::Squatted:
      return "the name is taken by an object that is not the user's";
    case SharedMemoryStatus::OpenToOthers:
      return "the object's mode is not owner read-write only";
    case SharedMemoryStatus::ForeignLayout:
      return "in use by a build of another layout";
    case SharedMemoryStatus::Unavailable:
      return "the system refused shared memory";
    case SharedMemoryStatus::LockHeld:
      return "its lock is held by a process that has not let go for a second";
  }
  return "unknown";
}

}  // namespace roravuze::host
