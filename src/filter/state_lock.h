// SPDX-License-Identifier: MIT
// The lock that the calls changing a shared instance's table or country
// hold, so that a process killed in the middle of one leaves nothing that
// the next holder cannot mend. A private state is not locked.
#pragma once

#include "filter/handle_table.h"

namespace roravuze {

// Holds the state's lock for its scope. Taking it after a holder died
// first rebuilds what the dead one may have left half-done.
class StateLock {
 public:
  explicit StateLock(LibraryState& s);
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  LibraryState* locked_;  // null: nothing to release
};

}  // namespace roravuze
