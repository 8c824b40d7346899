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
// drive to a directory and NAME below it, never above it: no link on the
// way below the drive's directory is followed.
using NativeFile = intptr_t;
bool openFile(const char* path, NativeFile* file);
bool readFile(NativeFile file, void* buffer, size_t length, size_t* got);
void closeFile(NativeFile file);

// The host's shared memory: one object per instance name and layout
// version, owned by the user and open to nobody else. What it holds is the
// caller's business; the host keeps a small header of its own in front of
// it (a magic value, the layout version and the size) and shares the object
// only with processes whose header agrees.
enum class SharedMemoryStatus : uint8_t {
  kShared,            // attached, or (a look) in use by a process: the instance is shared
  kPrivateBySetting,  // the settings ask for no shared instance: nothing was attached
  kPlaceKnown,        // (a place only) the instance's place is known, whether or not it exists
  kAbsent,            // (a look only) no object of this name yet
  kIdle,  // (a look only) an object nobody has attached: the next attach starts it afresh
  kNoRuntimeDirectory,  // the runtime directory is set but is not the user's alone
  kSquatted,       // the name is held by something that is not the user's own object, or by a link
  kOpenToOthers,   // the user's object, but its mode lets others in, or keeps the user out
  kForeignLayout,  // a process of another build has it in use: another layout or size
  kUnavailable,    // the system refused (no memory, no descriptors, ...)
  kLockHeld,       // a process held the instance's lock for longer than kSharedLockWait
};

// The name of a status in a few words, for messages.
const char* sharedMemoryStatusText(SharedMemoryStatus status);

// Where the object of an instance lives: a path on POSIX, the object's name
// on Windows. kNoRuntimeDirectory when there is no place for it (`out`
// then says what the directory is and what it needs, or is empty), else
// kPlaceKnown (whether or not the object exists).
SharedMemoryStatus sharedMemoryPlace(const char* name, uint32_t layoutVersion, char* out,
                                     size_t capacity);

// The instance's memory of `size` bytes, zero when no process had it in use,
// or null with the reason in *status. Attaches one instance at a time.
void* attachSharedMemory(const char* name, uint32_t layoutVersion, size_t size,
                         SharedMemoryStatus* status);
void detachSharedMemory(void* memory, size_t size);

// How long a process waits for a shared instance's lock, to attach or to
// change the instance, before it gives up. A holder keeps the lock for
// microseconds; one that keeps it longer is stopped or hostile.
inline constexpr int kSharedLockWaitMilliseconds = 1000;

// The lock of an attached shared instance, across its processes and the
// threads of each. The system releases it when its holder dies; the next
// holder is told, so that it can mend what the dead one left half-done.
// Taking it waits for the holder, kSharedLockWaitMilliseconds at most;
// kFailed when the wait ran out or the system refused.
enum class SharedLock : uint8_t { kTaken, kTakenAfterDeath, kFailed };
SharedLock lockSharedMemory(void* memory);
void unlockSharedMemory(void* memory);

// A read-only look at an instance that a process has in use: nothing is
// created, reset or locked for longer than the look takes. Null, with the
// reason in *status, when there is nothing to show (kAbsent and kIdle among
// them). The look is ended with endSharedMemoryLook.
const void* lookAtSharedMemory(const char* name, uint32_t layoutVersion, size_t size,
                               SharedMemoryStatus* status);
void endSharedMemoryLook(const void* memory, size_t size);

}  // namespace roravuze::host
