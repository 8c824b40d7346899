// SPDX-License-Identifier: MIT
// The header in front of every shared instance: what a process checks
// before it shares the memory behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/host.h"

namespace roravuze::host {

// "RORAVUZE" in the first eight bytes, then the layout version and the size
// of what follows, then room for the host's lock of the instance (a
// process-shared mutex on POSIX; Windows keeps it outside). Two whole cache
// lines, so that the caller's memory starts on one.
struct alignas(64) SharedInstanceHeader {
  char magic[8];
  uint32_t layoutVersion;
  uint32_t reserved;
  uint64_t size;
  alignas(64) unsigned char lock[64];
};
static_assert(sizeof(SharedInstanceHeader) == 128);

inline constexpr char kSharedInstanceMagic[8] = {'R', 'O', 'R', 'A', 'V', 'U', 'Z', 'E'};

// Writes the header's identity; the lock's room is left as it is.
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

}  // namespace roravuze::host
