// SPDX-License-Identifier: MIT
// Translations allocate nothing: every malloc, calloc, realloc and operator
// new of the process is counted while keys run down every path. Its own
// program, since it replaces the allocation functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "keypath/key_path.h"
#include "keystroke_rows.h"
#include "library_fixture.h"
#include "roravuze_keypath.h"

namespace {

volatile bool g_counting = false;
volatile long g_allocations = 0;

void count() {
  if (g_counting) g_allocations = g_allocations + 1;
}

}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RORAVUZE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RORAVUZE_ASAN 1
#endif

#ifdef RORAVUZE_ASAN
// Under AddressSanitizer its allocator, which also serves operator new,
// reports every allocation to a hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace {
void onMalloc(const volatile void*, size_t) { count(); }
void onFree(const volatile void*) {}
const int g_hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}  // namespace
#else
// Otherwise these stand in for the C library's and the C++ library's
// functions, and let the C library's allocator do the work.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
extern "C" void* malloc(size_t size) {
  count();
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size) {
  count();
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size) {
  count();
  return __libc_realloc(p, size);
}
void* operator new(size_t size) {
  count();
  if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  count();
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
#endif

namespace roravuze::testing {
namespace {

// Counts the allocations made while `body` runs.
template <typename Body>
long allocationsDuring(Body body) {
  g_allocations = 0;
  g_counting = true;
  body();
  g_counting = false;
  return g_allocations;
}

class KeyPathAllocationTest : public FilterTest {
 protected:
  // A session's client key events, all its rows in order.
  static std::vector<keypath::KeyEvent> eventsOf(const keypath::rows::Session& session) {
    std::vector<keypath::KeyEvent> events;
    for (const keypath::rows::Row& row : session.rows)
      for (const keypath::rows::Step& step : row.steps)
        if (step.event) events.push_back(*step.event);
    return events;
  }

  // The number of host events its rows give.
  static size_t hostEventsOf(const keypath::rows::Session& session) {
    size_t count = 0;
    for (const keypath::rows::Row& row : session.rows) count += row.host.size();
    return count;
  }
};

TEST_F(KeyPathAllocationTest, CounterSeesEveryKindOfAllocation) {
  // Called through volatile pointers so that no call can be optimised away.
  void* (*volatile allocate)(size_t) = std::malloc;
  void* (*volatile allocateZeroed)(size_t, size_t) = std::calloc;
  void* (*volatile reallocate)(void*, size_t) = std::realloc;
  void* (*volatile allocateNew)(size_t) = ::operator new;
  void* p = nullptr;
  EXPECT_GE(allocationsDuring([&] { p = allocate(24); }), 1);
  EXPECT_GE(allocationsDuring([&] { p = reallocate(p, 4096); }), 1);
  std::free(p);
  EXPECT_GE(allocationsDuring([&] { p = allocateZeroed(3, 8); }), 1);
  std::free(p);
  EXPECT_GE(allocationsDuring([&] { p = allocateNew(40); }), 1);
  ::operator delete(p);
}

TEST_F(KeyPathAllocationTest, TranslationsAllocateNothing) {
  setCountry(81);
  setCodePages("437,932");

  // The library's first call is a translation: it initialises the state.
  KeyRecord first = Key{0x1E}.record();
  uint16_t firstResult = 0;
  EXPECT_EQ(allocationsDuring([&] { firstResult = DBKBDTRANSLATE(1, &first); }), 0);
  EXPECT_EQ(firstResult, DEZID_ERR_HANDLE);

  enum : uint16_t { kSame = 1, kCross, kGuarded, kZeroCp, kSingleByte, kPassThrough };
  ASSERT_EQ(DBKBDOPEN(kSame, 0, 0, 932, 932), DEZID_OK);
  ASSERT_EQ(DBKBDOPEN(kCross, 5, 0, 932, 932), DEZID_LAYOUTS_DIFFER);
  ASSERT_EQ(DBKBDOPEN(kGuarded, 5, 0, 932, 942), DEZID_LAYOUTS_DIFFER);
  ASSERT_EQ(DBKBDOPEN(kZeroCp, 0, 0, 0, 932), DEZID_OK);
  ASSERT_EQ(DBKBDOPEN(kSingleByte, 5, 0, 437, 932), DEZID_LAYOUTS_DIFFER);
  ASSERT_EQ(DBKBDOPEN(kPassThrough, 0, 0, 932, 932), DEZID_OK);
  ASSERT_EQ(DBKBDNOTIFY(kPassThrough, 1, 932), DEZID_OK);

  struct Step {
    const char* path;
    uint16_t handle;
    Key in;
    uint16_t result;
    Key out;
  };
  // Keys as {raw, char, scan, shift, flags, nls}.
  // clang-format off
  const Step steps[] = {
      // path                                      handle        in                                    result         out
      {"same layout: function 3 sets NLS bits",     kSame,        {0x70, 0, 0, 0x0002},                  DEZID_OK,      {0x70, 0, 0, 0x0002, 0, 0x0A}},
      {"same layout: blocked combination",          kSame,        {0x70, 0, 0, 0x0104},                  DEZID_DISCARD, {0x70, 0, 0, 0x0104}},
      {"swallow of its release",                    kSame,        {0xF0, 0, 0, 0x0104},                  DEZID_DISCARD, {0xF0, 0, 0, 0x0104}},
      {"cross layout: remap to another key",        kCross,       {0x1A, 0x40, 0x1A},                    DEZID_OK,      {0x29, 0x40, 0x29}},
      {"cross layout: function-4 rewrite",          kCross,       {0x3A, 0, 0, 0x0002},                  DEZID_OK,      {0x3A, 0x80, 0x00, 0x0208}},
      {"cross layout: right Ctrl folded",           kCross,       {0x1D, 0, 0, 0x0404, 0x0080, 0x0F},    DEZID_OK,      {0x1D, 0, 0, 0x0104, 0x0000, 0x00}},
      {"key-type filter",                           kCross,       {0x1E, 'a', 0x1E, 0, 0x0100},          DEZID_DISCARD, {0x1E, 'a', 0x1E, 0, 0x0100}},
      {"code-page 942 guard",                       kGuarded,     {0x73},                                DEZID_DISCARD, {0x73}},
      {"swallow after the guard",                   kGuarded,     {0xF3},                                DEZID_DISCARD, {0xF3}},
      {"pass-through",                              kPassThrough, {0x70, 0, 0, 0x0002, 0, 0x05},         DEZID_OK,      {0x70, 0, 0, 0x0002, 0, 0x05}},
      {"single-byte source",                        kSingleByte,  {0x1D, 0, 0, 0x0404, 0x0080, 0x0F},    DEZID_OK,      {0x1D, 0, 0, 0x0404, 0x0080, 0x0F}},
      {"source code page 0 resolved",               kZeroCp,      {0x1E, 'a', 0x1E, 0, 0, 0x03},         DEZID_OK,      {0x1E, 'a', 0x1E}},
  };
  // clang-format on
  constexpr size_t kSteps = std::size(steps);
  KeyRecord records[kSteps];
  uint16_t results[kSteps];
  for (size_t i = 0; i < kSteps; ++i) records[i] = steps[i].in.record();
  // All steps in one window, and the results checked once it is closed.
  EXPECT_EQ(allocationsDuring([&] {
              for (size_t i = 0; i < kSteps; ++i)
                results[i] = DBKBDTRANSLATE(steps[i].handle, &records[i]);
            }),
            0);
  for (size_t i = 0; i < kSteps; ++i) {
    EXPECT_EQ(results[i], steps[i].result) << steps[i].path;
    EXPECT_TRUE(sameBytes(records[i], steps[i].out.record()))
        << steps[i].path << ": " << hex(records[i]);
  }
  EXPECT_EQ(entryOf(kZeroCp).keys().srcCodePage(), 932);

  // A source code page of 0 resolved from the locale, with no list set.
  ::unsetenv("RORAVUZE_CODEPAGES");
  ::setenv("LANG", "ja_JP.SJIS", 1);
  ASSERT_EQ(DBKBDNOTIFY(kZeroCp, 0, 0), DEZID_OK);
  KeyRecord key = Key{0x1E, 'a', 0x1E}.record();
  EXPECT_EQ(allocationsDuring([&] { DBKBDTRANSLATE(kZeroCp, &key); }), 0);
  EXPECT_EQ(entryOf(kZeroCp).keys().srcCodePage(), 932);
}

TEST_F(KeyPathAllocationTest, TheRemoteConsolesKeyPathAllocatesNothing) {
  // Every session of the keystroke rows: modifiers changed around keys,
  // remapped, discarded and swallowed keys, the whole-byte keys; then all
  // keys released at once.
  for (const keypath::rows::Session& session : keypath::rows::sessionsOf("keypath")) {
    ASSERT_TRUE(openFresh(1, session.setting)) << session.settingName;
    const std::vector<keypath::KeyEvent> events = eventsOf(session);
    const size_t rowHostEvents = hostEventsOf(session);
    size_t hostEvents = 0;
    EXPECT_EQ(allocationsDuring([&] {
                keypath::KeyPath path(1, session.setting.country);
                for (const keypath::KeyEvent& event : events)
                  hostEvents += path.key(event).host.count;
                path.key(events.front());
                hostEvents += path.releaseAll().count;
              }),
              0)
        << session.settingName;
    EXPECT_GE(hostEvents, rowHostEvents) << session.settingName;
  }
}

TEST_F(KeyPathAllocationTest, TheDevicesKeyPathAllocatesNothing) {
  // The C interface over the same rows, as usages where the key has one, with
  // the reports of both kinds and the lookup by name; then all released.
  for (const keypath::rows::Session& session : keypath::rows::sessionsOf("keypath")) {
    const std::vector<keypath::KeyEvent> events = eventsOf(session);
    for (uint32_t flags : {0u, unsigned{RORAVUZE_KEYPATH_NKRO | RORAVUZE_KEYPATH_HOLD_ALL}}) {
      ASSERT_TRUE(openFresh(1, session.setting)) << session.settingName;
      RoravuzeKeyPathStorage storage;
      RoravuzeKeyOutcome outcome;
      RoravuzeHostEvent released[RORAVUZE_MAX_RELEASE_EVENTS];
      uint8_t report[RORAVUZE_MAX_REPORT_SIZE];
      size_t hostEvents = 0;
      bool made = false;
      EXPECT_EQ(allocationsDuring([&] {
                  RoravuzeKeyPath* path = roravuze_keypath_init(&storage, sizeof storage, 1, flags);
                  made = path != nullptr;
                  if (!made) return;
                  uint16_t usage = 0;
                  roravuze_key_of_code("IntlYen", &usage, nullptr);
                  for (const keypath::KeyEvent& event : events) {
                    RoravuzeKeyEvent in{};
                    in.usage = roravuze_usage_of_keycode(event.keycode);
                    in.keycode = in.usage != 0 ? 0 : event.keycode;
                    in.down = event.down ? 1 : 0;
                    in.keysym = event.keysym;
                    roravuze_keypath_key(path, &in, &outcome);
                    hostEvents += outcome.hostCount;
                    roravuze_keypath_report(path, report, sizeof report);
                  }
                  hostEvents += roravuze_keypath_release_all(path, released, std::size(released));
                }),
                0)
          << session.settingName;
      EXPECT_TRUE(made) << session.settingName;
      // Held keys as the C++ path holds them give at least its host events.
      if (flags != 0) {
        EXPECT_GE(hostEvents, hostEventsOf(session)) << session.settingName;
      }
    }
  }
}

}  // namespace
}  // namespace roravuze::testing
