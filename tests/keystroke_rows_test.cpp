// SPDX-License-Identifier: MIT
// The key path on the keystroke rows: each client event's record, the
// filter's result and rule, and each row's host events, a session's rows in
// order on one handle as a console session types them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "keypath/key_path.h"
#include "keystroke_rows.h"
#include "library_fixture.h"
#include "present/record_text.h"
#include "present/result_names.h"
#include "present/rule_words.h"
#include "present/value_text.h"
#include "roravuze.h"

namespace roravuze::keypath {
namespace {

using namespace rows;
using present::hexText;

// The record of the tool's syntax TEXT.
KeyRecord recordOf(const std::string& text) {
  std::vector<std::string_view> tokens;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find(' ', at), text.size());
    tokens.push_back(std::string_view(text).substr(at, end - at));
    at = end + 1;
  }
  KeyRecord record = RORAVUZE_KEY_RECORD_INIT;
  std::string error;
  EXPECT_TRUE(present::parseRecord(tokens, record, error)) << text << ": " << error;
  return record;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

class KeystrokeRowsTest : public testing::FilterTest {};

TEST_F(KeystrokeRowsTest, TheKeyPathBuildsEachRecordAndGivesTheHostEachEvent) {
  const std::vector<Session> sessions = sessionsOf("keypath");
  ASSERT_FALSE(sessions.empty());
  for (const Session& session : sessions) {
    SCOPED_TRACE(session.settingName);
    const Setting& s = session.setting;
    constexpr uint16_t kHandle = 5;
    ASSERT_TRUE(openFresh(kHandle, s));
    KeyPath path(kHandle, s.country);
    bool failed = false;
    for (const Row& row : session.rows) {
      SCOPED_TRACE(row.name);
      std::vector<KeyEvent> host;
      // The row's steps as the key path takes them, written as the rows
      // are, for a failure to show.
      std::string got;
      for (const Step& step : row.steps) {
        if (step.act == "connection ends") {
          for (const KeyEvent& event : path.releaseAll()) host.push_back(event);
          got += "\n  [\"" + step.act + "\"],";
          continue;
        }
        ASSERT_TRUE(step.act.empty()) << "the key path has no step " << step.act;
        ASSERT_TRUE(step.event.has_value()) << step.code << " has no key event";
        const KeyOutcome outcome = path.key(*step.event);
        for (const KeyEvent& event : outcome.host) host.push_back(event);
        const std::string record = present::formatRecordInput(outcome.record);
        const std::string result = present::resultName(outcome.result);
        const std::string rule = present::ruleText(outcome.decision);
        got += "\n  [" +
               quoted(step.repeat        ? "repeat"
                      : step.event->down ? "down"
                                         : "up") +
               ", " + quoted(step.code) + ", " + quoted(step.key) + ", " +
               quoted(hexText(step.event->keycode, 2)) + ", " +
               quoted(hexText(step.event->keysym, 4)) +
               (outcome.translated
                    ? ", " + quoted(record) + ", " + quoted(result) + ", " + quoted(rule)
                    : std::string(", null")) +
               "],";
        EXPECT_EQ(outcome.translated, step.record.has_value()) << step.code;
        if (!outcome.translated || !step.record) continue;
        const KeyRecord expected = recordOf(*step.record);
        EXPECT_EQ(std::memcmp(&outcome.record, &expected, sizeof expected), 0)
            << step.code << ": built " << record << ", the row says " << *step.record;
        EXPECT_EQ(result, step.result) << step.code << " " << *step.record;
        EXPECT_EQ(rule, step.rule) << step.code << " " << *step.record;
      }
      std::vector<std::string> hostText, rowText;
      for (const KeyEvent& event : host) hostText.push_back(hostEventText(event));
      for (const KeyEvent& event : row.host) rowText.push_back(hostEventText(event));
      EXPECT_EQ(hostText, rowText);
      for (uint16_t keycode = 0; keycode < kKeycodes; ++keycode)
        EXPECT_FALSE(path.hostHolds(keycode)) << "host still holds " << keycode;
      if (HasFailure() && !failed) {
        std::string events;
        for (const std::string& text : hostText)
          events += (events.empty() ? "" : ", ") + quoted(text);
        ADD_FAILURE() << "the key path's steps of " << quoted(row.name) << ":" << got << "\nhost: ["
                      << events << "]";
        failed = true;
      }
    }
  }
}

}  // namespace
}  // namespace roravuze::keypath
