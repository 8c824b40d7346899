// SPDX-License-Identifier: MIT
// The shared instance on a Windows host: a named file mapping of the user's
// in the session's namespace, and a named mutex as its lock.
//
// A shared instance is a section backed by the paging file, named
// "Local\roravuze-v<layout>-<user SID>-<instance>", owned by the user and
// open to the user alone. Windows creates it zero-filled, which is the state
// at a first load, and destroys it when the last process that has it open
// closes it or ends, so a later attach starts afresh. The mutex of the same
// name with "-lock" appended serialises the attaches and is the instance's
// lock: Windows marks it abandoned when its holder ends without releasing
// it, and nothing written to the section reaches it. Every wait for it is
// bounded. The section starts with the header of platform/shared_instance_header.h,
// written by whoever creates it and checked by every later process.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>

#include "platform/host.h"
#include "platform/shared_instance_header.h"

namespace roravuze::host {
namespace {

constexpr size_t kHeaderSize = sizeof(SharedInstanceHeader);

struct Attachment {
  HANDLE mapping = nullptr;
  HANDLE lock = nullptr;
  void* base = nullptr;  // the header; the caller's memory follows it
};
Attachment g_attachment;

// "S-1-" and up to 15 subauthorities of 10 digits, with their dashes.
constexpr size_t kSidTextSize = 192;

// The SID of the process's user as a string, or false.
bool userSid(char* out, size_t capacity) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  const bool queried = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length) != 0;
  ::CloseHandle(token);
  if (!queried) return false;
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text))
    return false;
  const size_t size = std::strlen(text);
  const bool fits = size < capacity;
  if (fits) std::memcpy(out, text, size + 1);
  ::LocalFree(text);
  return fits;
}

// True when the object behind `handle` is owned by the user `sid`.
bool ownedBy(HANDLE handle, const char* sid) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  PSID user = nullptr;
  const bool same = ::ConvertStringSidToSidA(sid, &user) && ::EqualSid(owner, user);
  if (user != nullptr) ::LocalFree(user);
  ::LocalFree(descriptor);
  return same;
}

// The names of the instance's section and lock, with the user's SID.
bool namesOf(const char* name, uint32_t layoutVersion, char* sid, size_t sidCapacity, char* mapping,
             char* lock, size_t capacity) {
  if (!userSid(sid, sidCapacity)) return false;
  const int length = std::snprintf(mapping, capacity, "Local\\roravuze-v%lu-%s-%s",
                                   static_cast<unsigned long>(layoutVersion), sid, name);
  if (length < 0 || static_cast<size_t>(length) >= capacity) return false;
  const int lockLength = std::snprintf(lock, capacity, "%s-lock", mapping);
  return lockLength > 0 && static_cast<size_t>(lockLength) < capacity;
}

// Waits for the lock, kSharedLockWaitMilliseconds at most; true in
// *abandoned when its holder ended holding it, in *timedOut when the wait
// ran out.
bool take(HANDLE lock, bool* abandoned, bool* timedOut) {
  const DWORD result = ::WaitForSingleObject(lock, kSharedLockWaitMilliseconds);
  *abandoned = result == WAIT_ABANDONED;
  *timedOut = result == WAIT_TIMEOUT;
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

constexpr size_t kNameCapacity = 64 + kSidTextSize;

}  // namespace

SharedMemoryStatus sharedMemoryPlace(const char* name, uint32_t layoutVersion, char* out,
                                     size_t capacity) {
  char sid[kSidTextSize];
  char mapping[kNameCapacity];
  char lock[kNameCapacity];
  if (!namesOf(name, layoutVersion, sid, sizeof sid, mapping, lock, sizeof mapping))
    return SharedMemoryStatus::kUnavailable;
  std::snprintf(out, capacity, "%s", mapping);
  return SharedMemoryStatus::kPlaceKnown;
}

void* attachSharedMemory(const char* name, uint32_t layoutVersion, size_t size,
                         SharedMemoryStatus* status) {
  *status = SharedMemoryStatus::kUnavailable;
  char sid[kSidTextSize];
  char mappingName[kNameCapacity];
  char lockName[kNameCapacity];
  if (!namesOf(name, layoutVersion, sid, sizeof sid, mappingName, lockName, sizeof mappingName))
    return nullptr;

  // Owner and only user: this user; the protected DACL inherits nothing.
  char sddl[2 * sizeof sid + 32];
  std::snprintf(sddl, sizeof sddl, "O:%sD:P(A;;GA;;;%s)", sid, sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
    return nullptr;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const HANDLE lock = ::CreateMutexA(&attributes, FALSE, lockName);
  if (lock == nullptr || !ownedBy(lock, sid)) {
    ::LocalFree(descriptor);
    if (lock != nullptr) ::CloseHandle(lock);
    *status = lock == nullptr ? SharedMemoryStatus::kUnavailable : SharedMemoryStatus::kSquatted;
    return nullptr;
  }
  bool abandoned = false;
  bool timedOut = false;
  if (!take(lock, &abandoned, &timedOut)) {
    ::LocalFree(descriptor);
    ::CloseHandle(lock);
    if (timedOut) *status = SharedMemoryStatus::kLockHeld;
    return nullptr;
  }
  // Under the lock: whoever creates the section writes its header before
  // any other process can look at it.
  const size_t length = kHeaderSize + size;
  const HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0,
                                              static_cast<DWORD>(length), mappingName);
  const bool created = mapping != nullptr && ::GetLastError() != ERROR_ALREADY_EXISTS;
  ::LocalFree(descriptor);
  void* base = nullptr;
  if (mapping == nullptr) {
    *status = SharedMemoryStatus::kUnavailable;
  } else if (!ownedBy(mapping, sid)) {
    // A mapping that somebody else made under this name is not used.
    *status = SharedMemoryStatus::kSquatted;
  } else if ((base = ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, length)) ==
             nullptr) {
    *status = created ? SharedMemoryStatus::kUnavailable : SharedMemoryStatus::kForeignLayout;
  } else if (created) {
    writeSharedInstanceHeader(base, layoutVersion, size);
    *status = SharedMemoryStatus::kShared;
  } else if (!sharedInstanceHeaderFits(base, layoutVersion, size)) {
    *status = SharedMemoryStatus::kForeignLayout;
  } else {
    *status = SharedMemoryStatus::kShared;
  }
  ::ReleaseMutex(lock);
  if (*status != SharedMemoryStatus::kShared) {
    if (base != nullptr) ::UnmapViewOfFile(base);
    if (mapping != nullptr) ::CloseHandle(mapping);
    ::CloseHandle(lock);
    return nullptr;
  }
  g_attachment = Attachment{mapping, lock, base};
  return static_cast<char*>(base) + kHeaderSize;
}

void detachSharedMemory(void* memory, size_t) {
  if (g_attachment.base == nullptr || memory != static_cast<char*>(g_attachment.base) + kHeaderSize)
    return;
  ::UnmapViewOfFile(g_attachment.base);
  ::CloseHandle(g_attachment.mapping);
  ::CloseHandle(g_attachment.lock);
  g_attachment = Attachment{};
}

SharedLock lockSharedMemory(void*) {
  bool abandoned = false;
  bool timedOut = false;
  if (g_attachment.lock == nullptr || !take(g_attachment.lock, &abandoned, &timedOut))
    return SharedLock::kFailed;
  return abandoned ? SharedLock::kTakenAfterDeath : SharedLock::kTaken;
}

void unlockSharedMemory(void*) { ::ReleaseMutex(g_attachment.lock); }

const void* lookAtSharedMemory(const char* name, uint32_t layoutVersion, size_t size,
                               SharedMemoryStatus* status) {
  *status = SharedMemoryStatus::kUnavailable;
  char sid[kSidTextSize];
  char mappingName[kNameCapacity];
  char lockName[kNameCapacity];
  if (!namesOf(name, layoutVersion, sid, sizeof sid, mappingName, lockName, sizeof mappingName))
    return nullptr;
  const HANDLE mapping = ::OpenFileMappingA(FILE_MAP_READ, FALSE, mappingName);
  if (mapping == nullptr) {
    // Windows keeps no section that nobody has open.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) *status = SharedMemoryStatus::kAbsent;
    return nullptr;
  }
  void* base = nullptr;
  if (!ownedBy(mapping, sid)) {
    *status = SharedMemoryStatus::kSquatted;
  } else if ((base = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kHeaderSize + size)) ==
                 nullptr ||
             !sharedInstanceHeaderFits(base, layoutVersion, size)) {
    *status = SharedMemoryStatus::kForeignLayout;
    if (base != nullptr) ::UnmapViewOfFile(base);
    base = nullptr;
  } else {
    *status = SharedMemoryStatus::kShared;
  }
  ::CloseHandle(mapping);  // the view keeps the section
  return base == nullptr ? nullptr : static_cast<const char*>(base) + kHeaderSize;
}

void endSharedMemoryLook(const void* memory, size_t) {
  if (memory != nullptr) ::UnmapViewOfFile(static_cast<const char*>(memory) - kHeaderSize);
}

}  // namespace roravuze::host
