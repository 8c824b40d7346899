// SPDX-License-Identifier: MIT
// DBKBDTRANSLATE: the order of the work done on one keystroke.
#include <array>

#include "base/always_inline.h"
#include "base/export.h"
#include "base/result_codes.h"
#include "filter/handle_settings.h"
#include "filter/handle_table.h"
#include "platform/os2_services.h"
#include "translate/source_code_page.h"
#include "translate/stages.h"
#include "translate/translation_plan.h"
#include "translate/working_copy.h"

namespace roravuze {

uint16_t resolveSourceCodePage() {
  uint16_t list[10] = {};
  uint16_t length = 0;
  os2::DosGetCp(sizeof list, list, &length);
  // Entry 1 is the first code page prepared for the system; without it the
  // handle works as a single-byte one.
  if (length < 2 * sizeof list[0]) return 437;
  switch (list[1]) {
    case 932:
    case 942:
      return 932;
    case 949:
      return 949;
    case 950:
      return 950;
    case 1381:
      return 1381;
    default:
      return 437;
  }
}

namespace {

// Key types that the key-type filter looks at: 0x02, 0x30, 0x32 and 0x33.
constexpr uint64_t kFilteredKeyTypes =
    (uint64_t{1} << 0x02) | (uint64_t{1} << 0x30) | (uint64_t{1} << 0x32) | (uint64_t{1} << 0x33);

// The key-type filter for a key flagged for discarding or of a filtered
// type: DEZID_DISCARD, or 0 when the key goes on. These discards leave the
// record as it came and do not swallow the release.
uint16_t filterKeyType(HandleEntry& e, const WorkingCopy& work) {
  const uint16_t flags = work.keyFlags();
  const uint16_t keyType = flags & kKeyTypeMask;
  if (flags & kDiscardKey) return DEZID_DISCARD;
  if (keyType == 0x30 || keyType == 0x32 || keyType == 0x33) {
    e.swallowPending = 0;
    return DEZID_DISCARD;
  }
  if (keyType == 0x02 && e.sameLayout == 0 && (work.status() & 0x02) == 0) return DEZID_DISCARD;
  return 0;
}

// Hands the working copy back: to the entry, and to the caller's record.
RORAVUZE_ALWAYS_INLINE uint16_t handBack(HandleEntry& e, KeyRecord* pKey, const WorkingCopy& work,
                                         uint16_t r) {
  work.storeTo(e.work);
  work.storeTo(*pKey);
  return r;
}

// Arms the swallow with the key's rawScan as received when the stage
// discarded it; otherwise the swallow stays off: the swallow check cleared it.
RORAVUZE_ALWAYS_INLINE uint16_t armSwallowOnDiscard(HandleEntry& e, uint16_t r, uint8_t received) {
  if (r == DEZID_DISCARD) {
    e.swallowPending = 1;
    e.swallowScan = received;
  }
  return r;
}

// Every stage below runs in a function of its own, which the driver reaches
// by a jump through kStageOfMode: each one then has the processor's
// registers to itself, and a keystroke pays for saving none of them. Each
// starts on the caller's record, which holds the key as received until the
// stage hands it back. Every way out sets e.remapped, which only the
// cross-layout stage makes 1, and leaves the record as it ends in e.work.
using StageFunction = uint16_t (*)(HandleEntry& e, KeyRecord* pKey);

// No keyboard work for this code page or handle: the record goes back as it
// came, so the caller's needs no writing.
__attribute__((noinline)) uint16_t translateUntouched(HandleEntry& e, KeyRecord* pKey) {
  WorkingCopy(*pKey).storeTo(e.work);
  e.remapped = 0;
  return DEZID_OK;
}

__attribute__((noinline)) uint16_t translateSameLayout(HandleEntry& e, KeyRecord* pKey) {
  WorkingCopy work(*pKey);
  e.remapped = 0;
  // The stage keeps rawScan.
  const uint16_t r = sameLayoutStage(e.plan, *pKey, work);
  return handBack(e, pKey, work, armSwallowOnDiscard(e, r, work.rawScan()));
}

// The end of every cross-layout translation. A discarded key goes back as
// the stage left it.
RORAVUZE_ALWAYS_INLINE uint16_t finishCrossLayout(HandleEntry& e, KeyRecord* pKey,
                                                  const WorkingCopy& work, uint16_t r,
                                                  uint16_t remapped) {
  e.remapped = remapped;
  // The caller's record still holds the key as received.
  return handBack(e, pKey, work, armSwallowOnDiscard(e, r, pKey->rawScan));
}

// The cross-layout stage on an entry that the decisions do not describe.
__attribute__((noinline)) uint16_t translateCrossLayoutSearched(HandleEntry& e, KeyRecord* pKey) {
  WorkingCopy work(*pKey);
  uint16_t remapped = 0;
  const uint16_t r = crossLayoutStage(e, e.plan, work, remapped);
  return finishCrossLayout(e, pKey, work, r, remapped);
}

// The cross-layout stage on a right-hand modifier that may fold: out of the
// way of every other key.
__attribute__((noinline)) uint16_t translateCrossLayoutFolding(HandleEntry& e, KeyRecord* pKey) {
  WorkingCopy work(*pKey);
  uint16_t remapped = 0;
  const uint16_t r = crossLayoutStageFolding(e.plan, work, remapped);
  return finishCrossLayout(e, pKey, work, r, remapped);
}

// The cross-layout stage on an entry that the decisions describe.
__attribute__((noinline)) uint16_t translateCrossLayout(HandleEntry& e, KeyRecord* pKey) {
  // The decision from the caller's record, which holds the key as received.
  const unsigned column = shiftColumnOf(shiftState(*pKey));
  const uint8_t decision =
      crossLayoutDecision(e.plan.crossRow, pKey->rawScan, keyFlags(*pKey), column);
  if (decision & kCrossMayFold) [[unlikely]]
    return translateCrossLayoutFolding(e, pKey);
  WorkingCopy work(*pKey);
  uint16_t remapped = 0;
  const uint16_t r = applyCrossDecision(e.plan, work, decision, column, remapped);
  return finishCrossLayout(e, pKey, work, r, remapped);
}

__attribute__((noinline)) uint16_t translateGuarded(HandleEntry& e, KeyRecord* pKey);

// The function that translates on an entry, by plan mode: the guard first
// when the plan has it, then the stage the plan names.
constexpr auto kStageOfMode = [] {
  std::array<StageFunction, 16> stages{};
  for (unsigned mode = 0; mode < stages.size(); ++mode) {
    if (mode & kPlanGuarded)
      stages[mode] = translateGuarded;
    else if ((mode & kPlanStage) == kPlanCrossLayout)
      stages[mode] = mode & kPlanSearchTables ? translateCrossLayoutSearched : translateCrossLayout;
    else if ((mode & kPlanStage) == kPlanSameLayout)
      stages[mode] = translateSameLayout;
    else
      stages[mode] = translateUntouched;
  }
  return stages;
}();
static_assert((kPlanStage | kPlanGuarded | kPlanSearchTables) < kStageOfMode.size());

// The guard, then the stage. A key the guard discards goes back as it
// came, and arms the swallow with its rawScan.
uint16_t translateGuarded(HandleEntry& e, KeyRecord* pKey) {
  const WorkingCopy work(*pKey);
  if (cpGuardCheck(e, e.plan, work) == DEZID_DISCARD) {
    work.storeTo(e.work);
    e.remapped = 0;
    e.swallowPending = 1;
    e.swallowScan = work.rawScan();
    return DEZID_DISCARD;
  }
  return kStageOfMode[e.plan.mode & ~kPlanGuarded & (kStageOfMode.size() - 1)](e, pKey);
}

// A translation after the key-type filter let the key on.
RORAVUZE_ALWAYS_INLINE uint16_t translateFiltered(HandleEntry& e, KeyRecord* pKey) {
  return kStageOfMode[e.plan.mode & (kStageOfMode.size() - 1)](e, pKey);
}

// A translation of a key that is flagged for discarding or of a type that
// the key-type filter looks at: kept out of line, so that the usual
// keystroke makes no call.
__attribute__((noinline)) uint16_t translateTypeFiltered(HandleEntry& e, KeyRecord* pKey) {
  const WorkingCopy work(*pKey);
  if (filterKeyType(e, work) == DEZID_DISCARD) {
    work.storeTo(e.work);
    e.remapped = 0;
    return DEZID_DISCARD;
  }
  return translateFiltered(e, pKey);
}

// A translation from the key-type filter on.
RORAVUZE_ALWAYS_INLINE uint16_t translateFromKeyTypeFilter(HandleEntry& e, KeyRecord* pKey) {
  // Bit 0 of the two shifts: the discard flag, and the key type's bit in the
  // set of filtered types; one test for both.
  static_assert(kDiscardKey == 1u << 8);
  const uint16_t flags = keyFlags(*pKey);
  if (((flags >> 8) | (kFilteredKeyTypes >> (flags & kKeyTypeMask))) & 1) [[unlikely]]
    return translateTypeFiltered(e, pKey);
  return translateFiltered(e, pKey);
}

// Resolves a source code page of 0 to the system's, and makes the plan again
// for the new code page or country.
__attribute__((noinline)) uint16_t translateReplanning(uint16_t countryCode, HandleEntry& e,
                                                       KeyRecord* pKey) {
  if (e.srcCodePage == 0) {
    e.srcCodePage = resolveSourceCodePage();
    updateCpGuard(e, countryCode);
  }
  replan(e, countryCode);
  return translateFromKeyTypeFilter(e, pKey);
}

// A translation on the handle's entry, from the swallow check on.
RORAVUZE_ALWAYS_INLINE uint16_t translateOnEntry(uint16_t countryCode, HandleEntry& e,
                                                 KeyRecord* pKey) {
  // The release (or repeat) of the key discarded just before goes with it.
  if (e.swallowPending) {
    e.swallowPending = 0;
    if ((pKey->rawScan & 0x7F) == e.swallowScan) return DEZID_DISCARD;
  }
  // A plan is stale while the source code page is 0, and when the country
  // changed since it was made.
  if (e.plan.madeFor != countryCode) [[unlikely]]
    return translateReplanning(countryCode, e, pKey);
  return translateFromKeyTypeFilter(e, pKey);
}

RORAVUZE_ALWAYS_INLINE uint16_t translate(LibraryState& s, uint16_t handle, KeyRecord* pKey) {
  const uint8_t slot = s.slotOfHandle[handle];
  if (slot == 0) return DEZID_ERR_HANDLE;
  if (pKey == nullptr) return DEZID_ERR_PARAMETER;
  return translateOnEntry(s.countryCode, s.handleTable[size_t{slot} - 1], pKey);
}

// The first call of a process attaches the state, the first of an instance
// initialises it.
__attribute__((noinline)) uint16_t translateInitialising(uint16_t handle, KeyRecord* pKey) {
  LibraryState& s = libraryState();
  initFilterIfNeeded(s);
  g_initializedState = &s;
  return translate(s, handle, pKey);
}

}  // namespace
}  // namespace roravuze

using namespace roravuze;

RORAVUZE_EXPORT uint16_t DBKBDTRANSLATE(uint16_t handle, KeyRecord* pKey) {
  LibraryState* s = g_initializedState;
  if (s == nullptr) [[unlikely]]
    return translateInitialising(handle, pKey);
  return translate(*s, handle, pKey);
}
