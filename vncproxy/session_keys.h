// SPDX-License-Identifier: MIT
// One session's keystrokes: the client's key messages in, the messages for
// the server out, through the session's key path and filter handle.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "keypath/key_path.h"

namespace roravuze::vncproxy {

class SessionKeys {
 public:
  // LOG_PREFIX starts each --explain line.
  SessionKeys(uint16_t handle, uint16_t country, bool explain, std::string logPrefix);

  // A QEMU extended key event (the whole 12-byte message): appends the
  // extended key events the server is sent for it. A keycode the filter has
  // no key for (0, or beyond the XT codes) passes as it is.
  void extendedKeyEvent(std::span<const uint8_t> message, std::vector<uint8_t>& out);

  // A keysym-only KeyEvent: passed as it is, and counted.
  void keysymKeyEvent(std::span<const uint8_t> message, std::vector<uint8_t>& out);

  // At the end of the session: releases of every key the server holds.
  void releaseAll(std::vector<uint8_t>& out);

  uint64_t translatedCount() const { return translated_; }
  uint64_t keysymOnlyCount() const { return keysymOnly_; }

 private:
  void explain(const keypath::KeyEvent& event, const keypath::KeyOutcome& outcome) const;

  keypath::KeyPath path_;
  bool explain_;
  std::string logPrefix_;
  uint64_t translated_ = 0;
  uint64_t keysymOnly_ = 0;
};

// The QEMU extended key event message of a key event.
void appendExtendedKeyEvent(const keypath::KeyEvent& event, std::vector<uint8_t>& out);

}  // namespace roravuze::vncproxy
