// SPDX-License-Identifier: MIT
// Fuzzer for the C interface: the input drives a sequence of calls of all
// five functions with arbitrary arguments and records on a private instance,
// and every call is checked against what must always hold.
//
// Input, read front to back (missing bytes read as 0):
//   country selector, code-page list (count, then one value per entry), boot
//   drive selector, then calls until the input ends: an op byte, then its
//   arguments. A value is one selector byte: below 0x80 it picks one of
//   kInteresting, else the next two bytes are the value (little-endian).
//   A record is 12 raw bytes, or (op 5) the release of the record before.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/key_record.h"
#include "filter/handle_table.h"
#include "roravuze.h"

namespace {

using roravuze::FREE_HANDLE;
using roravuze::HandleEntry;
using roravuze::kHandleCount;
using roravuze::LibraryState;

constexpr uint16_t kInteresting[] = {
    0,    1,    2,    5,      6,      10, 11, 16, 437, 850,    932,    942, 949, 950,
    1381, 0x31, 0x32, 0x3031, 0x82B3, 81, 82, 86, 88,  0xFFFF, 0xFFFE, 3,   99,
};

[[noreturn]] void fail(const char* what, int call) {
  std::fprintf(stderr, "fuzz_api: call %d: %s\n", call, what);
  std::abort();
}
#define CHECK(cond)                 \
  do {                              \
    if (!(cond)) fail(#cond, call); \
  } while (0)

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t byte() { return p_ == end_ ? 0 : *p_++; }
  uint16_t raw16() {
    const uint8_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
  }
  uint16_t value() {
    const uint8_t selector = byte();
    if (selector < 0x80) return kInteresting[selector % std::size(kInteresting)];
    return raw16();
  }
  // Handles from a small pool most of the time, so that handles are reused
  // and the table can fill; any value otherwise.
  uint16_t handle() {
    const uint8_t selector = byte();
    if (selector < 0xC0) return selector % 112;
    return value();
  }
  KeyRecord record() {
    KeyRecord k;
    auto* bytes = reinterpret_cast<uint8_t*>(&k);
    for (size_t i = 0; i < sizeof k; ++i) bytes[i] = byte();
    return k;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// What the harness knows of each handle from the results it has seen.
struct HandleModel {
  bool open;
  bool sameLayout;
  bool swallowPending;  // the last translation discarded in a stage or guard
  uint8_t swallowScan;
};
HandleModel g_model[65536];
uint16_t g_touched[4096];
size_t g_touchedCount;
int g_openCount;

HandleModel& model(uint16_t h) {
  if (g_touchedCount < std::size(g_touched)) g_touched[g_touchedCount++] = h;
  return g_model[h];
}

void resetModel() {
  if (g_touchedCount >= std::size(g_touched)) {
    std::memset(g_model, 0, sizeof g_model);
  } else {
    for (size_t i = 0; i < g_touchedCount; ++i) g_model[g_touched[i]] = HandleModel{};
  }
  g_touchedCount = 0;
  g_openCount = 0;
}

// Once initialised, the handle table holds each open handle exactly once, exactly the handles
// the results said are open, and the lookup finds each where it stands.
void checkTable(int call) {
  LibraryState& s = roravuze::libraryState();
  if (s.initialized == 0) {  // only DBKBDINIT has run: the table is not in use yet
    CHECK(g_openCount == 0);
    return;
  }
  static uint32_t seen[65536];
  static uint32_t stamp;
  ++stamp;
  int open = 0;
  for (const HandleEntry& e : s.handleTable) {
    if (e.handle == FREE_HANDLE) continue;
    ++open;
    CHECK(seen[e.handle] != stamp);  // at most one entry per handle value
    seen[e.handle] = stamp;
    CHECK(g_model[e.handle].open);
    CHECK(roravuze::findHandle(s, e.handle) == &e);
  }
  CHECK(open == g_openCount);
}

const HandleEntry* entryOf(uint16_t h) { return roravuze::findHandle(roravuze::libraryState(), h); }

bool sameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

std::filesystem::path g_drives;

void removeDrives() {
  std::error_code ignored;
  std::filesystem::remove_all(g_drives, ignored);
}

void writeFile(const std::filesystem::path& path, const char* text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fputs(text, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Drive C: has no directory (no CONFIG.SYS); D: and E: hold one each.
  std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-api-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  g_drives = pattern;
  std::atexit(removeDrives);
  std::filesystem::create_directory(g_drives / "d");
  std::filesystem::create_directory(g_drives / "e");
  writeFile(g_drives / "d" / "CONFIG.SYS", "DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /K3\r\n");
  writeFile(g_drives / "e" / "CONFIG.SYS", "device=c:\\os2\\mdos\\$vorhg2.sys /k0\r\n");
  ::setenv("RORAVUZE_DRIVE_D", (g_drives / "d").c_str(), 1);
  ::setenv("RORAVUZE_DRIVE_E", (g_drives / "e").c_str(), 1);
  ::setenv("RORAVUZE_INSTANCE", "private", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  int call = -1;

  // The host: country, code-page list and boot drive from the input.
  auto setCountry = [&] { ::setenv("RORAVUZE_COUNTRY", std::to_string(in.value()).c_str(), 1); };
  setCountry();
  const uint8_t pages = in.byte() % 6;
  if (pages == 5) {
    ::unsetenv("RORAVUZE_CODEPAGES");
  } else {
    std::string list;
    for (uint8_t i = 0; i < pages; ++i) list += (i ? "," : "") + std::to_string(in.value());
    ::setenv("RORAVUZE_CODEPAGES", list.c_str(), 1);
  }
  const char drive[2] = {"CDE"[in.byte() % 3], '\0'};
  ::setenv("RORAVUZE_BOOT_DRIVE", drive, 1);

  roravuze::detachLibraryState();  // a fresh private instance
  resetModel();
  KeyRecord last{};

  for (call = 0; !in.empty() && call < 4096; ++call) {
    const uint8_t op = in.byte() % 8;
    switch (op) {
      case 0: {  // DBKBDINIT, with a null pointer now and then
        const uint16_t kbdClass = in.value(), subId = in.value(), id = in.value();
        const bool null = in.byte() % 8 == 0;
        const uint16_t sentinel = in.raw16();
        uint16_t type = sentinel;
        const uint16_t initializedBefore = roravuze::libraryState().initialized;
        const uint16_t r = DBKBDINIT(kbdClass, subId, id, null ? nullptr : &type);
        CHECK(r == DEZID_OK || r == DEZID_ERR_PARAMETER);
        CHECK(!null || r == DEZID_ERR_PARAMETER);
        if (r != DEZID_OK) CHECK(type == sentinel);
        if (r == DEZID_OK)
          CHECK(type == 0 || type == 1 || type == 5 || type == 6 || type == 10 || type == 11);
        if (!null && (kbdClass == 5 || kbdClass == 6)) CHECK(r == DEZID_OK && type == kbdClass);
        if (kbdClass != 1 && kbdClass != 5 && kbdClass != 6) CHECK(r == DEZID_ERR_PARAMETER);
        CHECK(roravuze::libraryState().initialized == initializedBefore);
        break;
      }
      case 1: {  // DBKBDOPEN
        const uint16_t h = in.handle(), dst = in.value(), src = in.value(), srcCp = in.value(),
                       dstCp = in.value();
        HandleModel& m = model(h);
        HandleEntry before{};
        if (m.open) before = *entryOf(h);
        const uint16_t r = DBKBDOPEN(h, dst, src, srcCp, dstCp);
        CHECK(r == DEZID_OK || r == DEZID_LAYOUTS_DIFFER || r == DEZID_ERR_PARAMETER ||
              r == DEZID_ERR_NO_SLOT);
        if (r == DEZID_OK || r == DEZID_LAYOUTS_DIFFER) {
          CHECK(h != FREE_HANDLE);
          CHECK((r == DEZID_OK) == (src == dst));
          CHECK(m.open || g_openCount < kHandleCount);
          if (!m.open) ++g_openCount;
          m = HandleModel{true, src == dst, false, 0};
        } else if (r == DEZID_ERR_NO_SLOT) {
          CHECK(!m.open && g_openCount == kHandleCount);
        } else if (m.open) {
          CHECK(sameBytes(entryOf(h), &before, sizeof before));  // nothing changed
        }
        break;
      }
      case 2: {  // DBKBDCLOSE
        const uint16_t h = in.handle();
        HandleModel& m = model(h);
        const uint16_t r = DBKBDCLOSE(h);
        CHECK(r == DEZID_OK || r == DEZID_ERR_HANDLE);
        CHECK((r == DEZID_OK) == m.open);
        if (r == DEZID_OK) {
          m = HandleModel{};
          --g_openCount;
        }
        break;
      }
      case 3: {  // DBKBDNOTIFY
        const uint16_t h = in.handle(), passThrough = in.value(), srcCp = in.value();
        HandleModel& m = model(h);
        HandleEntry before{};
        if (m.open) before = *entryOf(h);
        const uint16_t r = DBKBDNOTIFY(h, passThrough, srcCp);
        CHECK(r == DEZID_OK || r == DEZID_ERR_HANDLE || r == DEZID_ERR_PARAMETER);
        CHECK((r == DEZID_ERR_HANDLE) == !m.open);
        if (r == DEZID_ERR_PARAMETER) CHECK(sameBytes(entryOf(h), &before, sizeof before));
        if (r == DEZID_OK) {
          CHECK(passThrough <= 1);
          CHECK(entryOf(h)->settings.nlsPassThrough == passThrough &&
                entryOf(h)->keys().srcCodePage() == srcCp);
        }
        break;
      }
      case 4:
      case 5:
      case 6: {  // DBKBDTRANSLATE: a new record, the release of the last, or none
        const uint16_t h = in.handle();
        KeyRecord key;
        if (op == 5) {
          key = last;
          key.rawScan |= 0x80;
        } else {
          key = in.record();
        }
        const bool null = op == 6;
        last = key;
        const KeyRecord sent = key;
        HandleModel& m = model(h);
        const uint16_t r = DBKBDTRANSLATE(h, null ? nullptr : &key);
        CHECK(r == DEZID_OK || r == DEZID_DISCARD || r == DEZID_ERR_HANDLE ||
              r == DEZID_ERR_PARAMETER);
        // The bytes the filter does not interpret always come back as sent.
        CHECK(key.reserved0 == sent.reserved0 &&
              sameBytes(key.reserved10, sent.reserved10, sizeof key.reserved10));
        if (!m.open) {
          CHECK(r == DEZID_ERR_HANDLE);
        } else if (null) {
          CHECK(r == DEZID_ERR_PARAMETER);
        } else {
          CHECK(r == DEZID_OK || r == DEZID_DISCARD);
          const bool swallowed = m.swallowPending && (sent.rawScan & 0x7F) == m.swallowScan;
          m.swallowPending = false;
          const uint16_t flags = roravuze::keyFlags(sent);
          const uint16_t keyType = flags & 0x3F;
          const bool filtered = (flags & 0x0100) != 0 || keyType == 0x30 || keyType == 0x32 ||
                                keyType == 0x33 ||
                                (keyType == 0x02 && !m.sameLayout && (sent.status & 0x02) == 0);
          if (swallowed || filtered) {
            // Swallowed releases and key-type discards leave the record as sent.
            CHECK(r == DEZID_DISCARD);
          } else if (r == DEZID_DISCARD) {
            m.swallowPending = true;
            m.swallowScan = sent.rawScan;
          }
        }
        if (r != DEZID_OK && r != DEZID_DISCARD) CHECK(sameBytes(&key, &sent, sizeof key));
        if (m.open && !null && r == DEZID_DISCARD && !m.swallowPending)
          CHECK(sameBytes(&key, &sent, sizeof key));
        break;
      }
      case 7:  // the system's country changes; DBKBDINIT takes it up
        setCountry();
        break;
    }
    checkTable(call);
  }
  return 0;
}
