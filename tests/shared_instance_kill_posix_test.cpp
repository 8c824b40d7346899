// SPDX-License-Identifier: MIT
// Processes killed at random points of their calls on a shared instance
// that another process holds: after every kill the table is consistent, as
// the calls and the object itself tell, and afterwards every handle value
// can be opened and closed. RORAVUZE_SOAK_KILLS=10000 runs a longer soak.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "filter/library_instance.h"
#include "library_fixture.h"
#include "shared_instance_name.h"

namespace roravuze::testing {
namespace {

constexpr uint16_t kFirstHandle = 1;
constexpr uint16_t kLastHandle = 120;  // more than the table holds

// What is wrong with the table, or "" when every entry, the index and the
// free bits agree.
std::string inconsistency(const LibraryState& s) {
  if (s.pending.valid != 0) return "an entry change is still pending";
  for (int i = 0; i < kHandleCount; ++i) {
    const HandleEntry& e = s.handleTable[i];
    const bool markedFree = (s.freeEntries[i / 64] >> (i % 64)) & 1;
    if (e.handle == FREE_HANDLE) {
      if (!markedFree) return "free entry " + std::to_string(i) + " not marked free";
      continue;
    }
    if (markedFree) return "entry " + std::to_string(i) + " marked free but holds a handle";
    if (s.slotOfHandle[e.handle] != i + 1)
      return "entry " + std::to_string(i) + " holds handle " + std::to_string(e.handle) +
             " that the index does not point to";
  }
  for (uint32_t h = 0; h < 65536; ++h) {
    const unsigned slot = s.slotOfHandle[h];
    if (slot != 0 && (slot > kHandleCount || s.handleTable[slot - 1].handle != h))
      return "the index of handle " + std::to_string(h) + " points at another entry";
  }
  return "";
}

// The worker's calls, for ever: mostly those that change the table.
[[noreturn]] void work(unsigned seed) {
  std::mt19937 rng(seed);
  constexpr uint16_t kDst[] = {0, 1, 5, 6, 10, 11, 16};
  constexpr uint16_t kSrc[] = {0, 1, 5, 6, 10, 11};
  constexpr uint16_t kPages[] = {437, 850, 932, 942, 949, 950, 1381};
  for (;;) {
    const auto h = static_cast<uint16_t>(kFirstHandle + rng() % (kLastHandle - kFirstHandle + 1));
    switch (rng() % 4) {
      case 0:
        DBKBDOPEN(h, kDst[rng() % 7], kSrc[rng() % 6], kPages[rng() % 7], kPages[rng() % 7]);
        break;
      case 1:
        DBKBDCLOSE(h);
        break;
      case 2:
        DBKBDNOTIFY(h, static_cast<uint16_t>(rng() % 2), kPages[rng() % 7]);
        break;
      default: {
        KeyRecord key = Key{static_cast<uint8_t>(rng()), 'a', 0x1E, 0x0002}.record();
        DBKBDTRANSLATE(h, &key);
        break;
      }
    }
  }
}

int killsToRun() {
  if (const char* soak = std::getenv("RORAVUZE_SOAK_KILLS")) return std::atoi(soak);
  return 2000;
}

TEST_F(FilterTest, KilledProcessesLeaveTheTableConsistentForThoseAttached) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string name = "kill-" + std::to_string(::getpid());
  ::setenv("RORAVUZE_INSTANCE", name.c_str(), 1);
  setCountry(81);
  detachLibraryState();
  // The holder: attached for the whole test, with a handle of its own.
  ASSERT_EQ(DBKBDOPEN(500, 5, 0, 932, 942), DEZID_LAYOUTS_DIFFER);
  const LibraryState& s = libraryState();
  ASSERT_TRUE(isSharedState(&s));

  std::mt19937 rng(20261222);
  const int kills = killsToRun();
  int inconsistencies = 0;
  std::string first;
  for (int kill = 0; kill < kills; ++kill) {
    const pid_t worker = ::fork();
    ASSERT_GE(worker, 0);
    if (worker == 0) {
      detachLibraryState();  // attach anew, as a process of its own would
      work(static_cast<unsigned>(kill));
    }
    ::usleep(static_cast<useconds_t>(rng() % 2000));
    ASSERT_EQ(::kill(worker, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(worker, &status, 0), worker);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the worker ended by itself: status " << status;

    // A call that takes the lock mends what the worker left; then the
    // object, and the calls, agree with each other.
    EXPECT_EQ(DBKBDCLOSE(0xFFFE), DEZID_ERR_HANDLE);
    std::string wrong = inconsistency(s);
    const auto h = static_cast<uint16_t>(kFirstHandle + rng() % (kLastHandle - kFirstHandle + 1));
    const bool held = s.slotOfHandle[h] != 0;
    if (wrong.empty() && (DBKBDNOTIFY(h, 0, 932) == DEZID_OK) != held)
      wrong = "DBKBDNOTIFY disagrees with the table on handle " + std::to_string(h);
    if (wrong.empty() && DBKBDNOTIFY(500, 0, 932) != DEZID_OK) wrong = "the holder's handle lost";
    if (!wrong.empty()) {
      ++inconsistencies;
      if (first.empty()) first = "after kill " + std::to_string(kill) + ": " + wrong;
    }
  }
  EXPECT_EQ(inconsistencies, 0) << inconsistencies << " of " << kills
                                << " kills left the table inconsistent; the first " << first;
  RecordProperty("kills", kills);

  // Every handle value can be closed, opened and closed again, and the
  // table holds all 100 entries.
  for (uint32_t h = 0; h < FREE_HANDLE; ++h) DBKBDCLOSE(static_cast<uint16_t>(h));
  int failed = 0;
  for (uint32_t h = 0; h < FREE_HANDLE; ++h) {
    failed += DBKBDOPEN(static_cast<uint16_t>(h), 0, 0, 932, 932) != DEZID_OK;
    failed += DBKBDCLOSE(static_cast<uint16_t>(h)) != DEZID_OK;
  }
  EXPECT_EQ(failed, 0) << "handle values that could not be opened and closed";
  for (uint16_t h = 1; h <= kHandleCount; ++h) ASSERT_EQ(DBKBDOPEN(h, 0, 0, 932, 932), DEZID_OK);
  EXPECT_EQ(DBKBDOPEN(kHandleCount + 1, 0, 0, 932, 932), DEZID_ERR_NO_SLOT);
  EXPECT_EQ(inconsistency(s), "");

  detachLibraryState();
  ::unlink(("/dev/shm/" + instanceFileName(::geteuid(), name)).c_str());
}

}  // namespace
}  // namespace roravuze::testing
