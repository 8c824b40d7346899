// SPDX-License-Identifier: MIT
// The harness itself: the serial log is read as the guest writes it, and a
// key sent to the real guest arrives in its keyboard driver.
#include <gtest/gtest.h>

#include <string>

#include "qemu_guest.h"
#include "rfb_test_client.h"

namespace roravuze::guest {
namespace {

constexpr uint16_t KEY_YEN = 124;
constexpr uint32_t XK_YEN = 0x00a5;

TEST(SerialLogTest, ReadsOdLinesAndPassesOverEverythingElse) {
  // Kernel noise, the ready line, a press of MSC_SCAN 0x7d and KEY_YEN with
  // its report, a line in CRLF, a negative value, and a last line still
  // being written.
  const char* log =
      "[    0.000000] Linux version 6.1\r\n"
      "guest: ready /dev/input/event0\r\n"
      "  12345 0 0 0 6789 0 0 0 4 4 125 0\r\n"
      "  12345 0 0 0 6789 0 0 0 1 124 1 0\r\n"
      "  12345 0 0 0 6789 0 0 0 0 0 0 0\n"
      "  1 2 3 4 5 6 7 8 3 0 65535 65535\n"
      "  1 2 3 4 5 6 7 8 9 10 11\n"
      "  1 2 3 4 5 6 7 8 1 124 0";
  const std::vector<GuestEvent> expected = {{EV_MSC_TYPE, MSC_SCAN_CODE, 0x7d},
                                            {EV_KEY_TYPE, KEY_YEN, 1},
                                            {EV_SYN_TYPE, 0, 0},
                                            {3, 0, -1}};
  EXPECT_EQ(parseSerialLog(log), expected);
  EXPECT_EQ(keyEvents(parseSerialLog(log)),
            (std::vector<GuestEvent>(expected.begin(), expected.begin() + 2)));
}

TEST(GuestSmokeTest, YenKeyArrivesInTheGuestsKeyboardDriver) {
  const std::string imageDir = imageDirFromEnvironment();
  if (const std::string reason = unavailableReason(imageDir); !reason.empty())
    GTEST_SKIP() << reason;
  QemuGuest guest;
  const std::string started = guest.start(imageDir);
  ASSERT_EQ(started, "");
  RfbTestClient client;
  ASSERT_EQ(client.connect("127.0.0.1", guest.vncPort()), "");
  ASSERT_EQ(client.enableExtendedKeyEvents(), "");
  ASSERT_TRUE(client.sendExtendedKey(true, XK_YEN, 0x7d));
  ASSERT_TRUE(client.sendExtendedKey(false, XK_YEN, 0x7d));
  const std::vector<GuestEvent> expected = {{EV_MSC_TYPE, MSC_SCAN_CODE, 0x7d},
                                            {EV_KEY_TYPE, KEY_YEN, 1},
                                            {EV_MSC_TYPE, MSC_SCAN_CODE, 0x7d},
                                            {EV_KEY_TYPE, KEY_YEN, 0}};
  const std::vector<GuestEvent> got = guest.waitForKeyEvents(expected.size());
  EXPECT_EQ(got, expected) << describe(got) << "\nserial log:\n" << guest.serialLog();
}

TEST(GuestSmokeTest, VncAuthenticationWithTheRightPasswordOnly) {
  const std::string imageDir = imageDirFromEnvironment();
  if (const std::string reason = unavailableReason(imageDir); !reason.empty())
    GTEST_SKIP() << reason;
  if (!RfbTestClient::canAuthenticate()) GTEST_SKIP() << "the test client has no DES (nettle)";
  QemuGuest guest;
  guest.setVncPassword("k3yp4th");
  ASSERT_EQ(guest.start(imageDir), "");
  struct Attempt {
    const char* password;
    int minor;
    bool accepted;
  };
  for (const Attempt& attempt :
       {Attempt{"k3yp4th", 8, true}, Attempt{"k3yp4th", 3, true}, Attempt{"wrong", 8, false},
        Attempt{"wrong", 7, false}, Attempt{"", 8, false}}) {
    SCOPED_TRACE(std::string("password '") + attempt.password + "', RFB 3." +
                 std::to_string(attempt.minor));
    RfbTestClient client;
    client.setPassword(attempt.password);
    const std::string error = client.connect("127.0.0.1", guest.vncPort(), attempt.minor);
    if (attempt.accepted) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(client.minorVersion(), attempt.minor);
    } else {
      EXPECT_NE(error.find("security failed"), std::string::npos) << error;
    }
  }
  // The accepted client's keys arrive.
  RfbTestClient client;
  client.setPassword("k3yp4th");
  ASSERT_EQ(client.connect("127.0.0.1", guest.vncPort()), "");
  ASSERT_EQ(client.enableExtendedKeyEvents(), "");
  ASSERT_TRUE(client.sendExtendedKey(true, XK_YEN, 0x7d));
  ASSERT_TRUE(client.sendExtendedKey(false, XK_YEN, 0x7d));
  EXPECT_EQ(guest.waitForKeyEvents(4).size(), 4u) << guest.serialLog();
}

}  // namespace
}  // namespace roravuze::guest
