// SPDX-License-Identifier: MIT
// DBKBDTRANSLATE: a keystroke on the handle's entry.

#include "base/atomic_ref.h"
#include "base/export.h"
#include "filter/explained_translate.h"
#include "filter/handle_table.h"
#include "tables/remap_tables.h"
#include "translate/translate_driver.h"

namespace roravuze {
namespace {

static_assert(AtomicRef<uint64_t>::is_always_lock_free,
              "a translation replaces an entry's key state without a lock");

// The settings, each read once; the generation tells whether they were
// those of one opening.
RORAVUZE_INLINE_STEP HandleSettings settingsOf(HandleEntry& e) {
  const auto once = [](auto& field) { return atomicRef(field).load(std::memory_order_relaxed); };
  HandleSettings& s = e.settings;
  return {once(s.srcKbdType), once(s.dstKbdType),     once(s.srcMap),     once(s.dstMap),
          once(s.sameLayout), once(s.nlsPassThrough), once(s.dstCodePage)};
}

// How often a translation starts again when an open, close or notify of its
// handle, or another translation on it, changed the entry meanwhile, or
// while a change is under way. A change takes a few dozen instructions, but
// its caller may lose the processor in the middle of it; the tries wait
// with a pause between them for some milliseconds in all.
inline constexpr int kAttempts = 1 << 16;

enum class Attempt : uint8_t { kDone, kAgain };

// A short wait that lets the other thread of the core, and the holder of a
// change, run.
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// One try at a keystroke on the entry that holds `handle`.
//
// The entry is shared with every process of the instance and may change
// under the translation, or hold any bytes: its values are read once, into
// the copy the keystroke works on, and checked there. What the keystroke
// leaves in the entry is kept only by replacing the entry's key state in
// one step, and only if that still is the state read, of the same opening
// (its generation moves on every open, close and notify). Otherwise the
// try is over (kAgain) and the caller's record is as it came.
template <typename Why>
RORAVUZE_INLINE_STEP Attempt translateOnce(LibraryState& s, uint16_t handle, KeyRecord& key,
                                           Why& why, uint16_t& result) {
  // The entry's handle is read after its key state: an entry that holds the
  // handle then holds it until the swap below, or the swap fails.
  HandleEntry* e = indexedEntry(s, handle);
  if (e == nullptr) {
    result = DEZID_ERR_HANDLE;
    return Attempt::kDone;
  }
  AtomicRef<uint64_t> shared(e->keyWord);
  uint64_t before = shared.load(std::memory_order_acquire);
  if (!holds(*e, handle)) {
    result = DEZID_ERR_HANDLE;
    return Attempt::kDone;
  }
  HandleState h{settingsOf(*e), KeyState(before)};
  if (h.keys.generation() % 2 != 0) return Attempt::kAgain;  // a change under way
  // A damaged entry: its remap tables are none this build has. Every other
  // value selects within its tables whatever it is.
  if (static_cast<unsigned>(h.settings.srcMap) >= kRemapTableCount ||
      static_cast<unsigned>(h.settings.dstMap) >= kRemapTableCount) {
    result = DEZID_ERR_HANDLE;
    return Attempt::kDone;
  }
  const KeyRecord received = key;
  const uint16_t country = atomicRef(s.countryCode).load(std::memory_order_relaxed);
  result = translateKey(h, country, key, why);
  if (shared.compare_exchange_strong(before, h.keys.word(), std::memory_order_acq_rel,
                                     std::memory_order_relaxed))
    return Attempt::kDone;
  key = received;
  return Attempt::kAgain;
}

// The tries after the first; DEZID_ERR_HANDLE when the entry kept changing:
// it is in no opening long enough to translate on.
template <typename Why>
[[gnu::noinline]] uint16_t translateAgain(LibraryState& s, uint16_t handle, KeyRecord& key,
                                          Why& why) {
  uint16_t result = DEZID_ERR_HANDLE;
  for (int attempt = 1; attempt < kAttempts; ++attempt) {
    if (translateOnce(s, handle, key, why, result) == Attempt::kDone) {
      if (result == DEZID_ERR_HANDLE) why = Why{};
      return result;
    }
    pause();
  }
  why = Why{};
  return DEZID_ERR_HANDLE;
}

// One translation for both calls: they differ only in what `why` keeps.
template <typename Why>
RORAVUZE_INLINE_STEP uint16_t translateOnHandle(uint16_t handle, KeyRecord* pKey, Why& why) {
  LibraryState& s = initializedLibraryState();
  if (pKey == nullptr)
    return findHandle(s, handle) == nullptr ? DEZID_ERR_HANDLE : DEZID_ERR_PARAMETER;
  uint16_t result;
  if (translateOnce(s, handle, *pKey, why, result) == Attempt::kAgain)
    return translateAgain(s, handle, *pKey, why);
  if (result == DEZID_ERR_HANDLE) why = Why{};
  return result;
}

}  // namespace

uint16_t translateExplained(uint16_t handle, KeyRecord* pKey, Decision* why) {
  Decision unused;
  Decision& decision = why != nullptr ? *why : unused;
  decision = Decision{};
  return translateOnHandle(handle, pKey, decision);
}

}  // namespace roravuze

RORAVUZE_EXPORT uint16_t DBKBDTRANSLATE(uint16_t handle, KeyRecord* pKey) {
  roravuze::NoDecision unrecorded;
  return roravuze::translateOnHandle(handle, pKey, unrecorded);
}
