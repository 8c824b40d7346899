// SPDX-License-Identifier: MIT
// The mend that the next holder of the lock makes after a holder died (or
// after stray bytes set the change mark), while other handles translate:
// a handle that nobody was changing keeps translating through it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "library_fixture.h"
#include "translate/handle_state.h"

namespace roravuze::testing {
namespace {

class MendOverlapTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    setCountry(81);
    setCodePages("932,932");
  }
};

TEST_F(MendOverlapTest, AHandleNobodyChangesTranslatesThroughEveryMend) {
  // Handle 2 from code page 437: every key goes back as it came. Handle 1
  // sits in the entry before it; handle 9 in the one after, which a dead
  // holder's change also left claiming handle 1, and whose value the index
  // names a stale entry for.
  ASSERT_EQ(DBKBDOPEN(1, 0, 0, 932, 942), DEZID_OK);
  ASSERT_EQ(DBKBDOPEN(2, 0, 0, 437, 942), DEZID_OK);
  LibraryState& s = libraryState();
  const KeyRecord in = Key{0x73}.record();
  std::atomic<bool> stop{false};
  std::atomic<int> translations{0}, refused{0}, changed{0};
  std::thread translating([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      KeyRecord key = in;
      const uint16_t r = DBKBDTRANSLATE(2, &key);
      if (r == DEZID_ERR_HANDLE)
        ++refused;
      else if (r != DEZID_OK || !sameBytes(key, in))
        ++changed;
      ++translations;
    }
  });
  while (translations.load() == 0) std::this_thread::yield();
  constexpr int kMends = 300;
  int leftOver = 0;
  for (int round = 0; round < kMends; ++round) {
    if (round % 2 == 1) {
      // What a holder could leave behind: a second entry that claims
      // handle 1, and an index naming an entry that does not hold 9.
      ASSERT_EQ(DBKBDOPEN(9, 0, 0, 437, 942), DEZID_OK);
      HandleEntry* nine = findHandle(s, 9);
      ASSERT_NE(nine, nullptr);
      atomicRef(nine->handle).store(uint16_t{1}, std::memory_order_relaxed);
      s.slotOfHandle[9] = 1;
    }
    rebuildAfterCrash(s);
    leftOver += findHandle(s, 9) != nullptr;
    int claimingOne = 0;
    for (const HandleEntry& e : s.handleTable) claimingOne += e.handle == 1;
    if (claimingOne != 1 || s.slotOfHandle[9] != 0 || findHandle(s, 1) != &s.handleTable[0])
      ++leftOver;
  }
  stop = true;
  translating.join();
  EXPECT_GT(translations.load(), 0);
  EXPECT_EQ(refused.load(), 0) << "of " << translations.load() << " translations";
  EXPECT_EQ(changed.load(), 0);
  EXPECT_EQ(leftOver, 0) << "a mend kept a second claim or a stale index";
  EXPECT_EQ(DBKBDCLOSE(1), DEZID_OK);
  EXPECT_EQ(DBKBDCLOSE(2), DEZID_OK);
  EXPECT_EQ(DBKBDCLOSE(9), DEZID_ERR_HANDLE);
}

}  // namespace
}  // namespace roravuze::testing
