// SPDX-License-Identifier: MIT
// One session's keystrokes: the client's key messages in, the messages for
// the server out, through the session's filter handle.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace roravuze::vncproxy {

class SessionKeys {
 public:
  explicit SessionKeys(uint16_t handle, bool explain);

  // A QEMU extended key event (the whole 12-byte message): appends what the
  // server is sent for it.
  void extendedKeyEvent(std::span<const uint8_t> message, std::vector<uint8_t>& out);

  // A keysym-only KeyEvent: passed as it is, and counted.
  void keysymKeyEvent(std::span<const uint8_t> message, std::vector<uint8_t>& out);

  // At the end of the session: releases for every key the server holds.
  void releaseAll(std::vector<uint8_t>& out);

  uint64_t translatedCount() const { return translated_; }
  uint64_t keysymOnlyCount() const { return keysymOnly_; }

 private:
  uint16_t handle_;
  bool explain_;
  uint64_t translated_ = 0;
  uint64_t keysymOnly_ = 0;
};

}  // namespace roravuze::vncproxy
