// SPDX-License-Identifier: MIT
// The web host: the country and code pages the embedding code gave, no
// drives (so the Korean layout probe finds nothing) and no shared memory
// (so the library state is the module's own).
#include "platform/host_web.h"

#include <cstring>

#include "platform/host.h"
#include "platform/host_settings.h"

namespace roravuze::host {
namespace {

uint16_t g_country = 0;
uint16_t g_codePages[kMaxCodePages] = {};
size_t g_codePageCount = 0;

}  // namespace

void setWebAnswers(uint16_t country, const uint16_t* codePages, size_t count) {
  g_country = country;
  g_codePageCount = codePages == nullptr ? 0 : (count < kMaxCodePages ? count : kMaxCodePages);
  if (g_codePageCount != 0)
    std::memcpy(g_codePages, codePages, g_codePageCount * sizeof g_codePages[0]);
}

uint16_t countryCode() { return g_country; }

size_t codePages(uint16_t* out, size_t capacity) {
  const size_t n = g_codePageCount < capacity ? g_codePageCount : capacity;
  if (n != 0) std::memcpy(out, g_codePages, n * sizeof out[0]);
  return n;
}

char bootDrive() { return 'C'; }

// A page has no drives: every file is absent.
bool openFile(const char* /*path*/, NativeFile* /*file*/) { return false; }
bool readFile(NativeFile /*file*/, void* /*buffer*/, size_t /*length*/, size_t* got) {
  *got = 0;
  return false;
}
void closeFile(NativeFile /*file*/) {}

// No memory is shared with anyone: the library falls back on its own state.
SharedMemoryStatus sharedMemoryPlace(const char* /*name*/, uint32_t /*layoutVersion*/,
                                     char* /*out*/, size_t /*capacity*/) {
  return SharedMemoryStatus::kUnavailable;
}
void* attachSharedMemory(const char* /*name*/, uint32_t /*layoutVersion*/, size_t /*size*/,
                         SharedMemoryStatus* status) {
  *status = SharedMemoryStatus::kUnavailable;
  return nullptr;
}
void detachSharedMemory(void* /*memory*/, size_t /*size*/) {}
SharedLock lockSharedMemory(void* /*memory*/) { return SharedLock::kFailed; }
void unlockSharedMemory(void* /*memory*/) {}
const void* lookAtSharedMemory(const char* /*name*/, uint32_t /*layoutVersion*/, size_t /*size*/,
                               SharedMemoryStatus* status) {
  *status = SharedMemoryStatus::kUnavailable;
  return nullptr;
}
void endSharedMemoryLook(const void* /*memory*/, size_t /*size*/) {}

}  // namespace roravuze::host
