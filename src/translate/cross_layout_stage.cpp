// SPDX-License-Identifier: MIT
// The cross-layout stage: a key typed on one keyboard type becomes the key
// that means the same on another, or is dropped.
#include "translate/classify_key.h"
#include "translate/cross_layout_steps.h"
#include "translate/stages.h"

namespace roravuze {
namespace {

constexpr uint8_t kCtrlKey = 0x1D;
constexpr uint8_t kAltKey = 0x38;

}  // namespace

void foldRightModifiers(HandleEntry& entry) {
  bool foldCtrl = false;
  bool foldAlt = false;
  switch (entry.srcKbdType) {
    case 0:
    case 1:
    case 11:
      foldCtrl = foldAlt = true;
      break;
    case 6:
      foldCtrl = true;
      break;
  }
  KeyRecord& k = entry.work;
  const uint16_t flags = keyFlags(k);
  if ((flags & kSecondaryKey) == 0) return;
  const auto key = static_cast<uint8_t>(k.rawScan & ~kReleaseBit);
  uint16_t state = shiftState(k);
  if (foldCtrl && key == kCtrlKey) {
    state = static_cast<uint16_t>((state & ~kRightCtrl) | kCtrl | kLeftCtrl);
  } else if (foldAlt && key == kAltKey) {
    state = static_cast<uint16_t>((state & ~kRightAlt) | kAlt | kLeftAlt);
  } else {
    return;
  }
  setShiftState(k, state);
  setKeyFlags(k, static_cast<uint16_t>(flags & ~kSecondaryKey));
}

uint16_t crossLayoutStage(HandleEntry& entry, uint16_t countryCode) {
  foldRightModifiers(entry);
  if (remapKey(entry, countryCode) == DEZID_DISCARD) return DEZID_DISCARD;
  entry.work.nlsShift = 0;
  // A remapped key is an ordinary character key on the destination.
  if (entry.remapped == 1) return DEZID_OK;
  return applyFunctionPolicy(entry, countryCode, classifyKey(entry, countryCode));
}

}  // namespace roravuze
