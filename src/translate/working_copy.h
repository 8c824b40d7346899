// SPDX-License-Identifier: MIT
// The record a translation works on: the entry's working copy, whose every
// change also goes to the caller's record at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter/key_record.h"
#include "translate/always_inline.h"

namespace roravuze {

// Both records hold the same bytes from the copy at the start of a
// translation on, and every change is made to both, which leaves the caller
// the working copy as it stands at the end. Changing the two together keeps
// the copy back from re-reading bytes just written one by one, which stalls
// the processor.
class WorkingCopy {
 public:
  RORAVUZE_ALWAYS_INLINE WorkingCopy(KeyRecord& work, KeyRecord* __restrict caller)
      : work_(work), caller_(caller) {}

  uint8_t rawScan() const { return work_.rawScan; }
  uint8_t nlsShift() const { return work_.nlsShift; }
  uint16_t shiftState() const { return roravuze::shiftState(work_); }
  uint16_t keyFlags() const { return roravuze::keyFlags(work_); }

  RORAVUZE_ALWAYS_INLINE void setKey(uint8_t rawScan, uint8_t charCode, uint8_t scanCode) {
    work_.rawScan = caller_->rawScan = rawScan;
    // charCode and scanCode are neighbours: one store each.
    static_assert(offsetof(KeyRecord, scanCode) == offsetof(KeyRecord, charCode) + 1);
    const uint8_t character[2] = {charCode, scanCode};
    std::memcpy(bytesOf(work_) + offsetof(KeyRecord, charCode), character, 2);
    std::memcpy(bytesOf(*caller_) + offsetof(KeyRecord, charCode), character, 2);
  }
  RORAVUZE_ALWAYS_INLINE void setNlsShift(uint8_t bits) {
    work_.nlsShift = caller_->nlsShift = bits;
  }
  RORAVUZE_ALWAYS_INLINE void setShiftState(uint16_t state) {
    roravuze::setShiftState(work_, state);
    roravuze::setShiftState(*caller_, state);
  }
  RORAVUZE_ALWAYS_INLINE void setKeyFlags(uint16_t flags) {
    roravuze::setKeyFlags(work_, flags);
    roravuze::setKeyFlags(*caller_, flags);
  }
  // applyColumn, given the modifier bits of the column (columnShiftBits).
  RORAVUZE_ALWAYS_INLINE void applyColumnBits(uint16_t columnBits) {
    setShiftState(static_cast<uint16_t>((shiftState() & kLockBits) | columnBits));
  }

 private:
  static unsigned char* bytesOf(KeyRecord& k) { return reinterpret_cast<unsigned char*>(&k); }

  KeyRecord& work_;
  KeyRecord* __restrict caller_;
};

}  // namespace roravuze
