// SPDX-License-Identifier: MIT
// The record a translation works on, held in two registers.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/always_inline.h"
#include "base/key_record.h"

namespace roravuze {

// The twelve bytes of a record as two little-endian numbers: bytes 0-7 and
// bytes 8-11. The stages read and change fields with shifts and masks, and
// the driver writes the result to the entry and to the caller's record
// once, instead of storing every changed field to memory and reading it
// back, which makes the processor wait for its own stores.
class WorkingCopy {
 public:
  RORAVUZE_ALWAYS_INLINE explicit WorkingCopy(const KeyRecord& k)
      : low_(loadLittle<uint64_t>(&k)),
        high_(loadLittle<uint32_t>(reinterpret_cast<const unsigned char*>(&k) + 8)) {}

  uint8_t rawScan() const { return byteAt(offsetof(KeyRecord, rawScan)); }
  uint8_t status() const { return byteAt(offsetof(KeyRecord, status)); }
  uint8_t nlsShift() const { return byteAt(offsetof(KeyRecord, nlsShift)); }
  uint16_t shiftState() const { return static_cast<uint16_t>(low_ >> kShiftStateBit); }
  uint16_t keyFlags() const { return static_cast<uint16_t>(high_); }

  RORAVUZE_ALWAYS_INLINE void setNlsShift(uint8_t bits) {
    low_ = (low_ & ~kNlsShiftBits) | uint64_t{bits} << (8 * offsetof(KeyRecord, nlsShift));
  }
  RORAVUZE_ALWAYS_INLINE void setShiftState(uint16_t state) {
    low_ = (low_ & ~(uint64_t{0xFFFF} << kShiftStateBit)) | uint64_t{state} << kShiftStateBit;
  }
  RORAVUZE_ALWAYS_INLINE void setKeyFlags(uint16_t flags) { high_ = (high_ & 0xFFFF0000u) | flags; }

  // Moves the key to a table entry laid out like the first eight bytes of a
  // record, given as those bytes read as a little-endian number
  // (readRewrite): its rawScan with the key's release bit added, its
  // charCode and scanCode, and the modifier bits of its column in place of
  // the key's; the lock bits stay. `alsoSet` adds the bits of other fields
  // that the entry gives in the same places: they are set from it too.
  template <uint64_t alsoSet = 0>
  RORAVUZE_ALWAYS_INLINE void rewriteKey(uint64_t to) {
    constexpr uint64_t kSet = kRewrittenKeyBits | alsoSet;
    constexpr uint64_t kReleased = uint64_t{kReleaseBit} << (8 * offsetof(KeyRecord, rawScan));
    low_ = (low_ & (~kSet | kReleased)) | (to & kSet);
  }

  RORAVUZE_ALWAYS_INLINE void storeTo(KeyRecord& k) const {
    storeLittle(&k, low_);
    storeLittle(reinterpret_cast<unsigned char*>(&k) + 8, high_);
  }

 private:
  static constexpr unsigned kShiftStateBit = 8 * offsetof(KeyRecord, shiftState);
  static_assert(offsetof(KeyRecord, shiftState) == 6 && offsetof(KeyRecord, keyFlags) == 8);

  uint8_t byteAt(size_t offset) const { return byteOfLittle(low_, offset); }

  uint64_t low_;
  uint32_t high_;
};

// A table entry laid out like the first eight bytes of a record, read as
// WorkingCopy::rewriteKey takes it; byteOfLittle gives its fields.
template <typename Rewrite>
RORAVUZE_ALWAYS_INLINE uint64_t readRewrite(const Rewrite& entry) {
  static_assert(sizeof(Rewrite) == 8 && std::is_trivially_copyable_v<Rewrite>);
  return loadLittle<uint64_t>(&entry);
}

}  // namespace roravuze
