// SPDX-License-Identifier: MIT
// Stand-ins for the few OS/2 services the filter calls, under their own
// names, each reduced to what the calling code relies on. They are backed by
// the host layer (platform/host.h).
#pragma once

#include <cstdint>

namespace roravuze::os2 {

inline constexpr uint16_t NO_ERROR = 0;
inline constexpr uint16_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint16_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint16_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint16_t ERROR_READ_FAULT = 30;
inline constexpr uint16_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint16_t ERROR_NLS_NO_COUNTRY_FILE = 337;
inline constexpr uint16_t ERROR_CPLIST_TOO_SMALL = 473;

// DosOpen: open an existing file, fail if it is absent.
inline constexpr uint16_t OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
// DosOpen: read-only access, others may not write.
inline constexpr uint16_t OPEN_ACCESS_READONLY_DENYWRITE = 0x0020;

// Offset of the boot drive (1 = A:) in the global information segment.
inline constexpr int kInfoSegBootDrive = 36;
inline constexpr int kInfoSegSize = 48;

using HFILE = intptr_t;

// Country information for country 0 and code page 0 (the current ones):
// the first 16-bit word, little-endian, is the system country code. Fills at
// most bufferSize bytes; *dataSize receives the number written.
uint16_t DosGetCtryInfo(uint16_t bufferSize, uint16_t country, uint16_t codePage, uint8_t* buffer,
                        uint16_t* dataSize);

// The code-page list: entry 0 the process's code page, entry 1 the first
// code page prepared for the system, and so on. *dataSize receives the
// number of bytes written (two per code page).
uint16_t DosGetCp(uint16_t bufferSize, uint16_t* codePages, uint16_t* dataSize);

// The global information segment; its byte at kInfoSegBootDrive is the boot
// drive. The block stays valid until the next call on the same thread.
uint16_t DosGetInfoSeg(const uint8_t** globalSeg);

// Opens "X:\NAME" on a host drive (see platform/host.h).
uint16_t DosOpen(const char* path, HFILE* file, uint16_t* action, uint32_t size, uint16_t attribute,
                 uint16_t openFlag, uint16_t openMode);
// Reads up to length bytes; *bytesRead receives the number read.
uint16_t DosRead(HFILE file, void* buffer, uint32_t length, uint32_t* bytesRead);
uint16_t DosClose(HFILE file);

// Buffer allocation. The host layer takes a 32-bit size so that a file of
// any size can be read whole.
uint16_t DosAllocSeg(uint32_t size, void** segment, uint16_t flags);
uint16_t DosFreeSeg(void* segment);

}  // namespace roravuze::os2
