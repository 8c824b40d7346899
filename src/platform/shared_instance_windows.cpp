// SPDX-License-Identifier: MIT
// The shared instance on a Windows host: a named file mapping of the user's
// in the session's namespace.
//
// A shared instance is a section backed by the paging file, named
// "Local\roravuze-v1-<size>-<user SID>-<instance>", owned by the user and
// open to the user alone. Windows creates it zero-filled, which is the state
// at a first load, and destroys it when the last process that has it open
// closes it or ends, so a later attach starts afresh. The state's size in
// the name keeps builds with different layouts apart.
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
#include "platform/host_settings.h"

namespace roravuze::host {
namespace {

HANDLE g_sharedMapping = nullptr;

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

}  // namespace

void* attachSharedMemory(const char* name, size_t size) {
  char sid[kSidTextSize];
  if (!userSid(sid, sizeof sid)) return nullptr;
  char mappingName[64 + kSidTextSize];
  const int length = std::snprintf(mappingName, sizeof mappingName, "Local\\roravuze-v1-%u-%s-%s",
                                   static_cast<unsigned>(size), sid, name);
  if (length < 0 || static_cast<size_t>(length) >= sizeof mappingName) return nullptr;

  // Owner and only user: this user; the protected DACL inherits nothing.
  char sddl[2 * sizeof sid + 32];
  std::snprintf(sddl, sizeof sddl, "O:%sD:P(A;;GA;;;%s)", sid, sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
    return nullptr;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0,
                                              static_cast<DWORD>(size), mappingName);
  ::LocalFree(descriptor);
  if (mapping == nullptr) return nullptr;

  // A mapping that somebody else made under this name is not used.
  if (!ownedBy(mapping, sid)) {
    ::CloseHandle(mapping);
    return nullptr;
  }
  void* view = ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
  if (view == nullptr) {
    ::CloseHandle(mapping);
    return nullptr;
  }
  g_sharedMapping = mapping;
  return view;
}

void detachSharedMemory(void* memory, size_t) {
  ::UnmapViewOfFile(memory);
  ::CloseHandle(g_sharedMapping);
  g_sharedMapping = nullptr;
}

}  // namespace roravuze::host
