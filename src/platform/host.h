// SPDX-License-Identifier: MIT
// The questions the library asks its host, answered once per host system.
// Every answer is read when it is asked for, so a change of a setting takes
// effect at the next query.
#pragma once

#include <cstddef>
#include <cstdint>

namespace roravuze::host {

// The system country code (81 Japan, 82 Korea, 86 PRC, 88 Taiwan, ...);
// 0 when unknown.
uint16_t countryCode();

// The code-page list in the system's order, at most `capacity` entries;
// returns the number written, 0 when the list cannot be had.
size_t codePages(uint16_t* out, size_t capacity);

// The boot drive's letter, 'A' to 'Z'.
char bootDrive();

// Files on host drives. `path` has the form "X:\NAME"; the host maps the
// drive to a directory and NAME below it, never above it.
using NativeFile = intptr_t;
bool openFile(const char* path, NativeFile* file);
// method: 0 from the start, 1 from the current position, 2 from the end.
bool seekFile(NativeFile file, int64_t distance, int method, uint64_t* newPosition);
bool readFile(NativeFile file, void* buffer, size_t length, size_t* got);
void closeFile(NativeFile file);

// The host's shared memory of the given instance name and size, zero when
// no process had it in use, or null when it cannot be had; and its release.
// What it holds is the caller's business.
void* attachSharedMemory(const char* name, size_t size);
void detachSharedMemory(void* memory, size_t size);

}  // namespace roravuze::host
