// SPDX-License-Identifier: MIT
// The Windows host: settings first, then the user's locale, the OEM code page
// and the system drive; files on real drives or on mapped directories.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <limits>

#include "base/country_codes.h"
#include "platform/host.h"
#include "platform/host_settings.h"

namespace roravuze::host {
namespace {

// Windows numbers countries by their international dialling code, as the
// filter does, except for Taiwan, which the filter knows as 88.
uint16_t filterCountryOf(DWORD windowsCountry) {
  if (windowsCountry == 886) return kTaiwan;
  return windowsCountry > 0xFFFF ? 0 : static_cast<uint16_t>(windowsCountry);
}

// Simplified Chinese is 936 on Windows and 1381 to the filter.
uint16_t filterCodePageOf(UINT windowsCodePage) {
  if (windowsCodePage == 936) return 1381;
  return windowsCodePage > 0xFFFF ? 0 : static_cast<uint16_t>(windowsCodePage);
}

HANDLE handleOf(NativeFile file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

uint16_t countryCode() {
  if (const auto country = countryFromSettings()) return *country;
  DWORD country = 0;
  const int got =
      ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<LPWSTR>(&country), sizeof country / sizeof(WCHAR));
  return got == 0 ? 0 : filterCountryOf(country);
}

size_t codePages(uint16_t* out, size_t capacity) {
  size_t count = 0;
  switch (codePagesFromSettings(out, capacity, &count)) {
    case ListSetting::Valid:
      return count;
    case ListSetting::Invalid:
      return 0;
    case ListSetting::Unset:
      break;
  }
  // The OEM code page is both the process's and the system's.
  const uint16_t page = filterCodePageOf(::GetOEMCP());
  if (page == 0) return 0;
  for (count = 0; count < capacity && count < 2; ++count) out[count] = page;
  return count;
}

char bootDrive() {
  if (const auto letter = bootDriveFromSettings()) return *letter;
  char windows[MAX_PATH];
  const UINT length = ::GetSystemWindowsDirectoryA(windows, MAX_PATH);
  if (length >= 2 && length < MAX_PATH && windows[1] == ':') {
    const char letter = static_cast<char>(windows[0] & ~0x20);  // upper case
    if (letter >= 'A' && letter <= 'Z') return letter;
  }
  return 'C';
}

bool openFile(const char* path, NativeFile* file) {
  if (path == nullptr) return false;
  // A drive with a RORAVUZE_DRIVE_<X> directory is that directory; any other
  // drive is the real one.
  const char* directory = driveDirectory(path[0]);
  const char letter = static_cast<char>(path[0] & ~0x20);
  const char root[] = {letter, ':', '\0'};
  if (directory == nullptr && letter >= 'A' && letter <= 'Z') directory = root;
  const auto hostPath = pathBelow(directory, path, '\\');
  if (!hostPath) return false;
  // Read-only, denying writes to others while the file is open.
  const HANDLE handle = ::CreateFileA(hostPath->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Only files on disk count, not devices such as NUL or CON.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return false;
  }
  *file = reinterpret_cast<NativeFile>(handle);
  return true;
}

bool readFile(NativeFile file, void* buffer, size_t length, size_t* got) {
  size_t done = 0;
  while (done < length) {
    const size_t left = length - done;
    const DWORD chunk = left > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                                 : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!::ReadFile(handleOf(file), static_cast<char*>(buffer) + done, chunk, &n, nullptr)) {
      *got = done;
      return false;
    }
    if (n == 0) break;
    done += n;
  }
  *got = done;
  return true;
}

void closeFile(NativeFile file) { ::CloseHandle(handleOf(file)); }

}  // namespace roravuze::host
