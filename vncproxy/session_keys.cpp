// SPDX-License-Identifier: MIT
// A session's keystrokes through its filter handle.
#include "session_keys.h"

namespace roravuze::vncproxy {

SessionKeys::SessionKeys(uint16_t handle, bool explain) : handle_(handle), explain_(explain) {}

void SessionKeys::extendedKeyEvent(std::span<const uint8_t> message, std::vector<uint8_t>& out) {
  ++translated_;
  out.insert(out.end(), message.begin(), message.end());
}

void SessionKeys::keysymKeyEvent(std::span<const uint8_t> message, std::vector<uint8_t>& out) {
  ++keysymOnly_;
  out.insert(out.end(), message.begin(), message.end());
}

void SessionKeys::releaseAll(std::vector<uint8_t>&) {}

}  // namespace roravuze::vncproxy
