// SPDX-License-Identifier: MIT
// A row for each client message: its bytes (the fixed part), what reading
// it says, the length of its fixed part and of the text after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "client_messages.h"

namespace roravuze::vncproxy {

struct MessageRow {
  const char* name;
  std::vector<uint8_t> bytes;
  MessageStatus status;
  size_t fixedLength;
  uint64_t trailingLength = 0;
};

inline std::vector<uint8_t> withPadding(std::vector<uint8_t> head, size_t total) {
  head.resize(total, 0);
  return head;
}

inline std::vector<MessageRow> clientMessageRows() {
  return {
      {"SetPixelFormat", withPadding({0}, 20), MessageStatus::Complete, 20},
      {"SetEncodings, 3 encodings", withPadding({2, 0, 0, 3}, 16), MessageStatus::Complete, 16},
      {"SetEncodings, Raw and QEMU's extended key events",
       {2, 0, 0, 2, 0, 0, 0, 0, 0xFF, 0xFF, 0xFE, 0xFE},
       MessageStatus::Complete,
       12},
      {"SetEncodings, 65535 encodings: the longest fixed part",
       withPadding({2, 0, 0xFF, 0xFF}, kLongestFixedPart), MessageStatus::Complete,
       kLongestFixedPart},
      {"SetEncodings, count not yet here", {2, 0, 0}, MessageStatus::NeedMore, 4},
      {"SetEncodings, one encoding short", withPadding({2, 0, 0, 3}, 15), MessageStatus::NeedMore,
       16},
      {"FramebufferUpdateRequest", withPadding({3}, 10), MessageStatus::Complete, 10},
      {"KeyEvent", withPadding({4, 1}, 8), MessageStatus::Complete, 8},
      {"KeyEvent, half", {4, 1, 0, 0}, MessageStatus::NeedMore, 8},
      {"PointerEvent", withPadding({5}, 6), MessageStatus::Complete, 6},
      {"ClientCutText, 5 bytes", {6, 0, 0, 0, 0, 0, 0, 5}, MessageStatus::Complete, 8, 5},
      {"ClientCutText, extended, -12",
       {6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xF4},
       MessageStatus::Complete,
       8,
       12},
      {"ClientCutText, most negative",
       {6, 0, 0, 0, 0x80, 0, 0, 0},
       MessageStatus::Complete,
       8,
       0x80000000u},
      {"EnableContinuousUpdates", withPadding({150, 1}, 10), MessageStatus::Complete, 10},
      {"ClientFence, 4 bytes payload", withPadding({248, 0, 0, 0, 0, 0, 0, 0, 4}, 13),
       MessageStatus::Complete, 13},
      {"ClientFence, 65 bytes payload", withPadding({248, 0, 0, 0, 0, 0, 0, 0, 65}, 74),
       MessageStatus::Malformed, 9},
      {"xvp", {250, 0, 1, 2}, MessageStatus::Complete, 4},
      {"SetDesktopSize, 2 screens", withPadding({251, 0, 4, 0, 3, 0, 2, 0}, 40),
       MessageStatus::Complete, 40},
      {"QEMU extended key event", withPadding({255, 0, 0, 1}, 12), MessageStatus::Complete, 12},
      {"QEMU message, subtype not yet here", {255}, MessageStatus::NeedMore, 2},
      {"QEMU audio enable", {255, 1, 0, 0}, MessageStatus::Complete, 4},
      {"QEMU audio disable", {255, 1, 0, 1}, MessageStatus::Complete, 4},
      {"QEMU audio set format", withPadding({255, 1, 0, 2}, 10), MessageStatus::Complete, 10},
      {"QEMU audio, unknown operation", {255, 1, 0, 3}, MessageStatus::Unknown, 4},
      {"QEMU, unknown subtype", {255, 9}, MessageStatus::Unknown, 2},
      {"FixColourMapEntries, unknown", {1, 0, 0, 0}, MessageStatus::Unknown, 1},
      {"type 7, unknown", {7}, MessageStatus::Unknown, 1},
      {"nothing yet", {}, MessageStatus::NeedMore, 1},
  };
}

}  // namespace roravuze::vncproxy
