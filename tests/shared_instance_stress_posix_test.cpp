// SPDX-License-Identifier: MIT
// Calls that overlap, which the caller should have serialised, and bytes
// that somebody wrote into the shared object: wrong records may come back,
// but no process crashes or reads outside a table (run it under
// AddressSanitizer and UndefinedBehaviorSanitizer to see the second).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filter/library_instance.h"
#include "library_fixture.h"
#include "shared_instance_name.h"
#include "worker_processes.h"

namespace roravuze::testing {
namespace {

constexpr auto kRunTime = std::chrono::milliseconds(1500);

// Calls of every kind on handles 1-40, which every caller shares, until
// the time is up.
void callUntil(std::chrono::steady_clock::time_point end, unsigned seed) {
  std::mt19937 rng(seed);
  constexpr uint16_t kTypes[] = {0, 1, 5, 6, 10, 11, 16};
  constexpr uint16_t kPages[] = {0, 437, 850, 932, 942, 949, 950, 1381};
  while (std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 200; ++i) {
      const auto h = static_cast<uint16_t>(1 + rng() % 40);
      switch (rng() % 8) {
        case 0:
          DBKBDOPEN(h, kTypes[rng() % 7], kTypes[rng() % 6], kPages[rng() % 8],
                    kPages[1 + rng() % 7]);
          break;
        case 1:
          DBKBDCLOSE(h);
          break;
        case 2:
          DBKBDNOTIFY(h, static_cast<uint16_t>(rng() % 2), kPages[rng() % 8]);
          break;
        case 3: {
          uint16_t type = 0;
          DBKBDINIT(1, 0x31, 0x3031, &type);
          break;
        }
        default: {
          KeyRecord key{};
          auto* bytes = reinterpret_cast<uint8_t*>(&key);
          for (size_t b = 0; b < sizeof key; ++b) bytes[b] = static_cast<uint8_t>(rng());
          DBKBDTRANSLATE(h, &key);
          break;
        }
      }
    }
  }
}

class SharedInstanceStressTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    ::unsetenv("XDG_RUNTIME_DIR");
    name_ = "stress-" + std::to_string(::getpid());
    ::setenv("RORAVUZE_INSTANCE", name_.c_str(), 1);
    setCountry(81);
    setCodePages("942,932");
    detachLibraryState();
    ASSERT_EQ(DBKBDCLOSE(0xFFFE), DEZID_ERR_HANDLE);
    ASSERT_TRUE(isSharedState(&libraryState()));
  }
  void TearDown() override {
    FilterTest::TearDown();
    ::unlink(("/dev/shm/" + instanceFileName(::geteuid(), name_)).c_str());
  }

  // Forks a process that attaches afresh and runs `body`, exiting 0.
  template <typename Body>
  static pid_t spawn(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      detachLibraryState();
      body();
      ::_exit(0);
    }
    return pid;
  }

  std::string name_;
};

TEST_F(SharedInstanceStressTest, SixteenProcessesAndSixteenThreadsAtOnce) {
  const auto end = std::chrono::steady_clock::now() + kRunTime;
  std::vector<pid_t> processes;
  for (unsigned p = 0; p < 16; ++p) {
    processes.push_back(spawn([&] { callUntil(end, 100 + p); }));
    ASSERT_GT(processes.back(), 0);
  }
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 16; ++t) threads.emplace_back([&, t] { callUntil(end, 200 + t); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(waitForWorkers(processes, std::chrono::seconds(60)), "");
  // The table the calls leave serves calls as before.
  for (uint16_t h = 1; h <= 40; ++h) DBKBDCLOSE(h);
  ASSERT_EQ(DBKBDOPEN(7, 5, 0, 932, 942), DEZID_LAYOUTS_DIFFER);
  EXPECT_EQ(DBKBDCLOSE(7), DEZID_OK);
}

TEST_F(SharedInstanceStressTest, RandomBytesInTheObjectWhileAProcessTranslates) {
  for (uint16_t h = 1; h <= 40; ++h)
    ASSERT_LE(DBKBDOPEN(h, h % 2 ? 5 : 0, 0, 932, 942), DEZID_LAYOUTS_DIFFER);
  const auto end = std::chrono::steady_clock::now() + kRunTime;
  const pid_t translator = spawn([&] {
    std::mt19937 rng(7);
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < 1000; ++i) {
        KeyRecord key = Key{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                            static_cast<uint8_t>(rng()), static_cast<uint16_t>(rng())}
                            .record();
        DBKBDTRANSLATE(static_cast<uint16_t>(rng() % 48), &key);
      }
    }
  });
  ASSERT_GT(translator, 0);
  // Bytes anywhere in the state: entries, the index, the free bits, the
  // country, the pending change.
  auto* bytes = reinterpret_cast<volatile uint8_t*>(&libraryState());
  std::mt19937 rng(11);
  while (std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 64; ++i) bytes[rng() % sizeof(LibraryState)] = static_cast<uint8_t>(rng());
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  EXPECT_EQ(waitForWorkers({translator}, std::chrono::seconds(60)), "");
}

}  // namespace
}  // namespace roravuze::testing
