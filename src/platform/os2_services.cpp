// SPDX-License-Identifier: MIT
// The OS/2 service stand-ins, answered by the host layer.
#include "platform/os2_services.h"

#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "platform/host_settings.h"

namespace roravuze::os2 {

uint16_t DosGetCtryInfo(uint16_t bufferSize, uint16_t country, uint16_t codePage, uint8_t* buffer,
                        uint16_t* dataSize) {
  // Only the current country (0) and code page (0) are asked for.
  if (buffer == nullptr || dataSize == nullptr || country != 0 || codePage != 0)
    return ERROR_INVALID_PARAMETER;
  *dataSize = 0;
  if (bufferSize < 2) return ERROR_INVALID_PARAMETER;
  std::memset(buffer, 0, bufferSize);
  const uint16_t code = host::countryCode();
  buffer[0] = static_cast<uint8_t>(code & 0xFF);
  buffer[1] = static_cast<uint8_t>(code >> 8);
  *dataSize = bufferSize;
  return code == 0 ? ERROR_NLS_NO_COUNTRY_FILE : NO_ERROR;
}

uint16_t DosGetCp(uint16_t bufferSize, uint16_t* codePages, uint16_t* dataSize) {
  if (codePages == nullptr || dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  uint16_t list[host::kMaxCodePages];
  const size_t count = host::codePages(list, host::kMaxCodePages);
  const size_t fits = bufferSize / 2;
  const size_t n = count < fits ? count : fits;
  std::memcpy(codePages, list, n * sizeof list[0]);
  *dataSize = static_cast<uint16_t>(n * 2);
  if (count == 0) return ERROR_INVALID_PARAMETER;
  return n < count ? ERROR_CPLIST_TOO_SMALL : NO_ERROR;
}

uint16_t DosGetInfoSeg(const uint8_t** globalSeg) {
  if (globalSeg == nullptr) return ERROR_INVALID_PARAMETER;
  thread_local uint8_t segment[kInfoSegSize];
  std::memset(segment, 0, sizeof segment);
  segment[kInfoSegBootDrive] = static_cast<uint8_t>(host::bootDrive() - 'A' + 1);
  *globalSeg = segment;
  return NO_ERROR;
}

uint16_t DosOpen(const char* path, HFILE* file, uint16_t* action, uint32_t /*size*/,
                 uint16_t /*attribute*/, uint16_t openFlag, uint16_t openMode) {
  // Only what the filter asks for: open an existing file for reading. The
  // host cannot deny writes to others; the file is read once and closed.
  if (path == nullptr || file == nullptr || action == nullptr ||
      openFlag != OPEN_ACTION_OPEN_IF_EXISTS || openMode != OPEN_ACCESS_READONLY_DENYWRITE)
    return ERROR_INVALID_PARAMETER;
  host::NativeFile native;
  if (!host::openFile(path, &native)) return ERROR_FILE_NOT_FOUND;
  *file = native;
  *action = 1;  // the file existed
  return NO_ERROR;
}

uint16_t DosRead(HFILE file, void* buffer, uint32_t length, uint32_t* bytesRead) {
  if (bytesRead == nullptr || (buffer == nullptr && length != 0)) return ERROR_INVALID_PARAMETER;
  size_t got = 0;
  const bool ok = host::readFile(file, buffer, length, &got);
  *bytesRead = static_cast<uint32_t>(got);
  return ok ? NO_ERROR : ERROR_READ_FAULT;
}

uint16_t DosClose(HFILE file) {
  host::closeFile(file);
  return NO_ERROR;
}

uint16_t DosAllocSeg(uint32_t size, void** segment, uint16_t /*flags*/) {
  if (segment == nullptr) return ERROR_INVALID_PARAMETER;
  // A zero-byte request still yields a valid, freeable buffer.
  *segment = std::malloc(size == 0 ? 1 : size);
  return *segment == nullptr ? ERROR_NOT_ENOUGH_MEMORY : NO_ERROR;
}

uint16_t DosFreeSeg(void* segment) {
  std::free(segment);
  return NO_ERROR;
}

}  // namespace roravuze::os2
