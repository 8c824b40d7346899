// SPDX-License-Identifier: MIT
// The header in front of every shared instance: what a process checks
// before it shares the memory behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/atomic_ref.h"
#include "platform/host.h"

namespace roravuze::host {

// "RORAVUZE" in the first eight bytes, then the layout version and the size
// of what follows, then the mark of a change in progress: on a POSIX host
// set by whoever takes the instance's lock and cleared when it lets go, so
// that the next holder after one that died knows to mend (a Windows mutex
// tells that itself). The lock lives outside the memory, where no stray
// write reaches it. Two whole cache lines, so
// that the caller's memory starts on one.
struct alignas(64) SharedInstanceHeader {
  char magic[8];
  uint32_t layoutVersion;
  uint32_t reserved;
  uint64_t size;
  alignas(64) uint32_t changing;
  unsigned char unused[60];
};
static_assert(sizeof(SharedInstanceHeader) == 128);

inline constexpr char kSharedInstanceMagic[8] = {'R', 'O', 'R', 'A', 'V', 'U', 'Z', 'E'};

// Writes the header's identity; the mark is left as it is.
inline void writeSharedInstanceHeader(void* memory, uint32_t layoutVersion, size_t size) {
  auto* header = static_cast<SharedInstanceHeader*>(memory);
  std::memcpy(header->magic, kSharedInstanceMagic, sizeof header->magic);
  header->layoutVersion = layoutVersion;
  header->reserved = 0;
  header->size = size;
}

// True when the memory starts with this build's header for `size` bytes.
inline bool sharedInstanceHeaderFits(const void* memory, uint32_t layoutVersion, size_t size) {
  const auto* header = static_cast<const SharedInstanceHeader*>(memory);
  return std::memcmp(header->magic, kSharedInstanceMagic, sizeof header->magic) == 0 &&
         header->layoutVersion == layoutVersion && header->size == size;
}

inline SharedInstanceHeader* headerOf(void* memory) {
  return reinterpret_cast<SharedInstanceHeader*>(static_cast<char*>(memory) -
                                                 sizeof(SharedInstanceHeader));
}

// Marks a change in progress once the lock is taken; true when the mark
// was already set, by a holder that did not live to clear it (or by stray
// bytes: mending a whole table changes nothing).
inline bool markChange(void* memory) {
  return atomicRef(headerOf(memory)->changing).exchange(uint32_t{1}, std::memory_order_acq_rel) !=
         0;
}
inline void clearChangeMark(void* memory) {
  atomicRef(headerOf(memory)->changing).store(uint32_t{0}, std::memory_order_release);
}

}  // namespace roravuze::host
