// SPDX-License-Identifier: MIT
// The calls of one process in the shared-instance soak, reproducible from
// the process's number, and the memory the soak's processes share.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "base/key_record.h"
#include "roravuze.h"

namespace roravuze::testing {

inline constexpr int kSoakProcesses = 8;
inline constexpr int kSoakCalls = 3000;        // per process and country
inline constexpr int kHandlesPerProcess = 12;  // 8 x 12 < 100: no process runs out of slots

enum class Op : uint8_t { Init, Open, Close, Notify, Translate, TranslateNull };

struct Call {
  Op op;
  uint16_t handle;
  uint16_t a, b, c, d;
  KeyRecord key;
};

// What a call gave: its result, the record as it came back, and the type
// DBKBDINIT wrote.
struct Outcome {
  uint16_t result;
  uint16_t kbdType;
  KeyRecord key;
};

// A reproducible mix of calls over the process's own handles, biased towards
// the keys, modifiers and flags that take the interesting paths.
class SoakScript {
 public:
  explicit SoakScript(int process) : rng_(0x5eed0000u + static_cast<unsigned>(process)) {
    for (int k = 0; k < kHandlesPerProcess / 2; ++k) {
      handles_.push_back(static_cast<uint16_t>(k * kSoakProcesses + process));
      handles_.push_back(static_cast<uint16_t>(0xFFF0 - k * kSoakProcesses - process));
    }
  }
  const std::vector<uint16_t>& handles() const { return handles_; }

  Call next() {
    Call c{};
    c.handle = handles_[pick(handles_.size())];
    const unsigned roll = pick(100);
    if (roll < 3) {
      c.op = Op::Init;
      c.a = choose({1, 1, 5, 6, 2});
      const bool first = pick(2) == 0;
      c.b = first ? 0x31 : 0x32;
      c.c = first ? 0x3031 : 0x82B3;
      c.d = choose({0, 0, 0, 1});  // 1: a null output
    } else if (roll < 12) {
      c.op = Op::Open;
      c.a = choose({0, 1, 5, 6, 10, 11, 16, 0, 5, 2});
      c.b = choose({0, 1, 5, 6, 10, 11, 0, 5, 16});
      c.c = choose({0, 437, 850, 932, 942, 949, 950, 1381, 932, 932, 3});
      c.d = choose({437, 850, 932, 942, 949, 950, 1381, 942, 942, 0});
    } else if (roll < 20) {
      c.op = Op::Close;
    } else if (roll < 28) {
      c.op = Op::Notify;
      c.a = choose({0, 0, 0, 1, 2, 0xFFFF});
      c.b = choose({0, 437, 850, 932, 942, 949, 950, 1381, 932, 1});
    } else if (roll < 29) {
      c.op = Op::TranslateNull;
    } else {
      c.op = Op::Translate;
      // Often the release of the key before, on the same handle.
      if (pick(3) == 0 && lastKey_.rawScan != 0) {
        c.handle = lastHandle_;
        c.key = lastKey_;
        c.key.rawScan |= 0x80;
      } else {
        c.key = randomKey();
      }
      lastHandle_ = c.handle;
      lastKey_ = c.key;
    }
    return c;
  }

 private:
  unsigned pick(size_t n) { return static_cast<unsigned>(rng_() % n); }
  uint16_t choose(std::initializer_list<uint16_t> values) {
    return values.begin()[pick(values.size())];
  }
  KeyRecord randomKey() {
    KeyRecord k{};
    auto* bytes = reinterpret_cast<uint8_t*>(&k);
    for (size_t i = 0; i < sizeof k; ++i) bytes[i] = static_cast<uint8_t>(rng_());
    k.rawScan = static_cast<uint8_t>(
        choose({0x1A, 0x1B, 0x29, 0x2B, 0x3A, 0x38, 0x1D, 0x70, 0x73, 0x0B, 0x0C,
                0x7D, 0x03, 0x0D, 0x54, 0x77, 0x68, 0xF1, 0xF2, 0x1E, 0x2A, 0x39}));
    if (pick(8) == 0) k.rawScan = static_cast<uint8_t>(rng_());
    setShiftState(k, static_cast<uint16_t>((rng_() & 0xF0F0) |
                                           choose({0, 0, 0x0002, 0x0001, 0x0104, 0x0208, 0x0404,
                                                   0x0808, 0x020A, 0x0106, 0x0F0F})));
    setKeyFlags(k, choose({0, 0, 0, 0x0080, 0x0040, 0x0002, 0x0030, 0x0032, 0x0100, 0x0031,
                           static_cast<uint16_t>(rng_())}));
    k.nlsShift = static_cast<uint8_t>(pick(4) == 0 ? rng_() : pick(8));
    k.status = static_cast<uint8_t>(pick(2) ? 0x02 : rng_());
    return k;
  }

  std::mt19937 rng_;
  std::vector<uint16_t> handles_;
  uint16_t lastHandle_ = 0;
  KeyRecord lastKey_{};
};

inline Outcome perform(const Call& c) {
  Outcome o{};
  o.key = c.key;
  switch (c.op) {
    case Op::Init:
      o.kbdType = 0xBEEF;
      o.result = DBKBDINIT(c.a, c.b, c.c, c.d ? nullptr : &o.kbdType);
      break;
    case Op::Open:
      o.result = DBKBDOPEN(c.handle, c.a, c.b, c.c, c.d);
      break;
    case Op::Close:
      o.result = DBKBDCLOSE(c.handle);
      break;
    case Op::Notify:
      o.result = DBKBDNOTIFY(c.handle, c.a, c.b);
      break;
    case Op::Translate:
      o.result = DBKBDTRANSLATE(c.handle, &o.key);
      break;
    case Op::TranslateNull:
      o.result = DBKBDTRANSLATE(c.handle, nullptr);
      break;
  }
  return o;
}

// Shared by the soak's processes: the lock that serialises their calls (as a
// controller's would), and what each process's calls gave.
struct SoakArena {
  pthread_mutex_t lock;
  int ready;
  int lastProcess;
  int switches;
  Outcome outcomes[kSoakProcesses][kSoakCalls];
};

}  // namespace roravuze::testing
