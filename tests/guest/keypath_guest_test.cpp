// SPDX-License-Identifier: MIT
// The key path against a real keyboard driver: the host events it gives for
// each row go straight to QEMU's VNC server, and the Linux guest's AT
// keyboard driver (or virtio keyboard driver) must report exactly those
// keys, in order. This is where the keycodes of the Hangul and Hanja keys
// and QEMU's use of keysyms are settled.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <map>
#include <string>
#include <vector>

#include "keypath/key_path.h"
#include "keystroke_rows.h"
#include "library_fixture.h"
#include "linux_keys.h"
#include "qemu_guest.h"
#include "rfb_test_client.h"

namespace roravuze::keypath {
namespace {

using guest::EV_KEY_TYPE;
using guest::EV_MSC_TYPE;
using guest::GuestEvent;
using guest::kLinuxKeys;
using guest::MSC_SCAN_CODE;
using namespace rows;

// Lang1 and Lang2, the Hangul and Hanja keys as noVNC numbers them. QEMU
// takes the keycodes 0x72 and 0x71 for its lang1 and lang2 keys and gives
// them to a virtio keyboard as KEY_HANGEUL and KEY_HANJA, but its PS/2
// keyboard has no scan code for them: the AT keyboard receives nothing (no
// keycode from 0x54 to 0xFF reaches it as KEY_HANGEUL or KEY_HANJA).
constexpr uint16_t kLang1 = 0x72;
constexpr uint16_t kLang2 = 0x71;

// What the guest's driver reports for a host key event: on the AT keyboard
// the scan code it read (the E0 prefix as 0x80, as QEMU numbers keys) and
// the key; on the virtio keyboard the key alone.
std::vector<GuestEvent> guestEventsOf(const std::vector<KeyEvent>& host,
                                      guest::QemuGuest::Keyboard keyboard) {
  const bool at = keyboard == guest::QemuGuest::Keyboard::At;
  std::vector<GuestEvent> events;
  for (const KeyEvent& event : host) {
    if (at && (event.keycode == kLang1 || event.keycode == kLang2)) continue;
    const auto key = kLinuxKeys.find(event.keycode);
    EXPECT_NE(key, kLinuxKeys.end()) << "no Linux key code for keycode " << event.keycode;
    if (key == kLinuxKeys.end()) continue;
    if (at) events.push_back({EV_MSC_TYPE, MSC_SCAN_CODE, event.keycode});
    events.push_back({EV_KEY_TYPE, key->second, event.down ? 1 : 0});
  }
  return events;
}

class KeyPathGuestTest : public testing::FilterTest {
 protected:
  virtual guest::QemuGuest::Keyboard keyboard() const { return guest::QemuGuest::Keyboard::At; }

  void SetUp() override {
    FilterTest::SetUp();
    const std::string imageDir = guest::imageDirFromEnvironment();
    if (const std::string reason = guest::unavailableReason(imageDir); !reason.empty())
      GTEST_SKIP() << reason;
    guest_.setKeyboard(keyboard());
    ASSERT_EQ(guest_.start(imageDir), "");
    ASSERT_EQ(client_.connect("127.0.0.1", guest_.vncPort()), "");
    ASSERT_EQ(client_.enableExtendedKeyEvents(), "");
  }

  void send(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& event : events)
      ASSERT_TRUE(client_.sendExtendedKey(event.down, event.keysym, event.keycode));
  }

  // Each session's rows through the key path on one handle, and their host
  // events sent to the guest, which must report exactly them.
  void expectEachRowInTheGuest() {
    std::vector<GuestEvent> expected;
    for (const Session& session : sessionsOf("guest")) {
      SCOPED_TRACE(session.settingName);
      const Setting& s = session.setting;
      const uint16_t handle = 3;
      ASSERT_TRUE(openFresh(handle, s));
      KeyPath path(handle, s.country);
      for (const Row& row : session.rows) {
        SCOPED_TRACE(row.name);
        std::vector<KeyEvent> host;
        for (const Step& step : row.steps) {
          ASSERT_TRUE(step.act.empty() && step.event) << "the guest test has no step " << step.act;
          for (const KeyEvent& out : path.key(*step.event).host) host.push_back(out);
        }
        send(host);
        const std::vector<GuestEvent> rowEvents = guestEventsOf(host, keyboard());
        expected.insert(expected.end(), rowEvents.begin(), rowEvents.end());
        const std::vector<GuestEvent> got = guest_.waitForKeyEvents(expected.size());
        ASSERT_EQ(got, expected) << "guest: " << guest::describe(got)
                                 << "\nexpected: " << guest::describe(expected);
      }
    }
    // Nothing more arrives after the last row.
    EXPECT_EQ(guest_.waitForKeyEvents(expected.size() + 1, std::chrono::milliseconds(500)),
              expected);
  }

  guest::QemuGuest guest_;
  guest::RfbTestClient client_;
};

TEST_F(KeyPathGuestTest, TheAtKeyboardReceivesTheKeysOfEachRow) { expectEachRowInTheGuest(); }

// The same rows on a virtio keyboard, which gets the Hangul and Hanja keys.
class KeyPathVirtioGuestTest : public KeyPathGuestTest {
 protected:
  guest::QemuGuest::Keyboard keyboard() const override {
    return guest::QemuGuest::Keyboard::Virtio;
  }
};

TEST_F(KeyPathVirtioGuestTest, TheVirtioKeyboardReceivesTheKeysOfEachRow) {
  expectEachRowInTheGuest();
}

// QEMU reads the keysym of an extended key event to keep the guest's Caps
// Lock and Num Lock in step with the client: a letter whose case disagrees
// with Shift and Caps Lock, or a keypad keysym that disagrees with Num Lock,
// gets a lock key pressed and released before it. A keysym of 0 is left
// alone, which is why a rewritten key whose character has no keysym goes
// with 0.
struct KeysymRow {
  const char* name;
  uint16_t keycode;
  uint32_t keysym;
  std::vector<GuestEvent> guest;
};

TEST_F(KeyPathGuestTest, QemuKeepsTheLocksInStepWithTheKeysym) {
  const GuestEvent capsScan{EV_MSC_TYPE, MSC_SCAN_CODE, 0x3a};
  const GuestEvent capsDown{EV_KEY_TYPE, KEY_CAPSLOCK, 1}, capsUp{EV_KEY_TYPE, KEY_CAPSLOCK, 0};
  const GuestEvent numScan{EV_MSC_TYPE, MSC_SCAN_CODE, 0x45};
  const GuestEvent numDown{EV_KEY_TYPE, KEY_NUMLOCK, 1}, numUp{EV_KEY_TYPE, KEY_NUMLOCK, 0};
  const GuestEvent aScan{EV_MSC_TYPE, MSC_SCAN_CODE, 0x1e};
  const GuestEvent aDown{EV_KEY_TYPE, KEY_A, 1}, aUp{EV_KEY_TYPE, KEY_A, 0};
  const GuestEvent kp1Scan{EV_MSC_TYPE, MSC_SCAN_CODE, 0x4f};
  const GuestEvent kp1Down{EV_KEY_TYPE, KEY_KP1, 1}, kp1Up{EV_KEY_TYPE, KEY_KP1, 0};
  const std::vector<GuestEvent> capsToggle = {capsScan, capsDown, capsScan, capsUp};
  const std::vector<GuestEvent> numToggle = {numScan, numDown, numScan, numUp};
  const std::vector<GuestEvent> a = {aScan, aDown, aScan, aUp};
  const std::vector<GuestEvent> kp1 = {kp1Scan, kp1Down, kp1Scan, kp1Up};
  auto then = [](std::vector<GuestEvent> first, const std::vector<GuestEvent>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  // clang-format off
  const std::vector<KeysymRow> rows = {
      {"a with keysym a: nothing added",                                  0x1E, 'a',    a},
      {"a with keysym A and no Shift: Caps Lock turned on first",         0x1E, 'A',    then(capsToggle, a)},
      {"a with keysym a under Caps Lock: Caps Lock turned off first",     0x1E, 'a',    then(capsToggle, a)},
      {"a with keysym 0: nothing added",                                  0x1E, 0,      a},
      {"keypad 1 with KP_1: Num Lock turned on first",                    0x4F, 0xffb1, then(numToggle, kp1)},
      {"keypad 1 with KP_End under Num Lock: Num Lock turned off first",  0x4F, 0xff9c, then(numToggle, kp1)},
      {"keypad 1 with keysym 0: nothing added",                           0x4F, 0,      kp1},
  };
  // clang-format on
  std::vector<GuestEvent> expected;
  for (const KeysymRow& row : rows) {
    SCOPED_TRACE(row.name);
    send({{row.keycode, true, row.keysym}, {row.keycode, false, row.keysym}});
    expected.insert(expected.end(), row.guest.begin(), row.guest.end());
    const std::vector<GuestEvent> got = guest_.waitForKeyEvents(expected.size());
    ASSERT_EQ(got, expected) << "guest: " << guest::describe(got);
  }
}

}  // namespace
}  // namespace roravuze::keypath
