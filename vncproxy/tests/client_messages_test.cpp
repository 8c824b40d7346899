// SPDX-License-Identifier: MIT
// The client-message lengths, a row a message, and the handshake's pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_messages.h"
#include "rfb_handshake.h"

namespace roravuze::vncproxy {
namespace {

struct MessageRow {
  const char* name;
  std::vector<uint8_t> bytes;
  MessageStatus status;
  size_t fixedLength;
  uint64_t trailingLength = 0;
};

std::vector<uint8_t> withPadding(std::vector<uint8_t> head, size_t total) {
  head.resize(total, 0);
  return head;
}

TEST(ClientMessagesTest, LengthOfEachMessage) {
  const MessageRow rows[] = {
      {"SetPixelFormat", withPadding({0}, 20), MessageStatus::Complete, 20},
      {"SetEncodings, 3 encodings", withPadding({2, 0, 0, 3}, 16), MessageStatus::Complete, 16},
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
  for (const MessageRow& row : rows) {
    ClientMessage message = readClientMessage(row.bytes);
    EXPECT_EQ(message.status, row.status) << row.name;
    EXPECT_EQ(message.fixedLength, row.fixedLength) << row.name;
    EXPECT_EQ(message.trailingLength, row.trailingLength) << row.name;
  }
}

TEST(ClientMessagesTest, ReadsOnlyTheFrontMessage) {
  // A KeyEvent followed by the start of another: the first alone counts.
  std::vector<uint8_t> bytes = withPadding({4, 1}, 8);
  bytes.insert(bytes.end(), {255, 0, 0});
  ClientMessage message = readClientMessage(bytes);
  EXPECT_EQ(message.status, MessageStatus::Complete);
  EXPECT_EQ(message.type, kKeyEvent);
  EXPECT_EQ(message.fixedLength, 8u);
}

TEST(ClientMessagesTest, NamesMessagesForTheLog) {
  EXPECT_EQ(messageName(kKeyEvent, 0), "KeyEvent");
  EXPECT_EQ(messageName(kQemuClientMessage, kQemuAudio), "QEMU audio");
  EXPECT_EQ(messageName(kQemuClientMessage, 9), "QEMU message subtype 9");
  EXPECT_EQ(messageName(7, 0), "type 7");
}

TEST(ClientMessagesTest, FindsTheExtendedKeyEventEncoding) {
  std::vector<uint8_t> encodings = {2, 0, 0, 2, 0, 0, 0, 0, 0xFF, 0xFF, 0xFE, 0xFE};
  EXPECT_TRUE(listsEncoding(encodings, kQemuExtendedKeyEventEncoding));
  encodings[11] = 0xFF;
  EXPECT_FALSE(listsEncoding(encodings, kQemuExtendedKeyEventEncoding));
}

TEST(RfbHandshakeTest, ReadsVersionsAsTheRfcAsks) {
  const struct {
    const char* text;
    std::optional<RfbVersion> version;
  } rows[] = {
      {"RFB 003.003\n", RfbVersion::V3_3}, {"RFB 003.007\n", RfbVersion::V3_7},
      {"RFB 003.008\n", RfbVersion::V3_8}, {"RFB 003.005\n", RfbVersion::V3_3},
      {"RFB 003.889\n", RfbVersion::V3_8}, {"RFB 004.001\n", RfbVersion::V3_8},
      {"RFB 002.000\n", std::nullopt},     {"RFB 003.008 ", std::nullopt},
      {"HTTP/1.1 200", std::nullopt},      {"RFB 003.00x\n", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(parseVersion(row.text), row.version) << row.text;
  }
  EXPECT_EQ(versionMessage(RfbVersion::V3_7), "RFB 003.007\n");
}

TEST(RfbHandshakeTest, RelaysOnlyTheTypesItCanRead) {
  EXPECT_TRUE(canRelay(kSecurityNone));
  EXPECT_TRUE(canRelay(kSecurityVncAuth));
  for (uint8_t type : {0, 5, 16, 18, 19, 30, 129, 200}) EXPECT_FALSE(canRelay(type)) << int{type};
  EXPECT_EQ(securityName(19), "VeNCrypt");
  EXPECT_EQ(securityName(200), "type 200");
}

TEST(RfbHandshakeTest, FailureMessagesByVersion) {
  EXPECT_EQ(securityFailure(RfbVersion::V3_3, "no"),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 2, 'n', 'o'}));
  EXPECT_EQ(securityFailure(RfbVersion::V3_8, "no"),
            (std::vector<uint8_t>{0, 0, 0, 0, 2, 'n', 'o'}));
}

}  // namespace
}  // namespace roravuze::vncproxy
