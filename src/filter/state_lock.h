// SPDX-License-Identifier: MIT
// The lock that the calls changing a shared instance's table or country
// hold, so that a process killed in the middle of one leaves nothing that
// the next holder cannot mend. A private state is not locked.
#pragma once

#include "filter/handle_table.h"

namespace roravuze {

// Holds the state's lock for its scope. Taking it after a holder died
// first rebuilds what the dead one may have left half-done. A shared
// state's lock that another holder keeps for longer than the host's wait
// is not taken: the call then changes nothing.
class StateLock {
 public:
  explicit StateLock(LibraryState& s);
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  // True when the call may change the state: it is private, or its lock is held.
  bool taken() const { return taken_; }

 private:
  LibraryState* locked_;  // null: nothing to release
  bool taken_;
};

}  // namespace roravuze
