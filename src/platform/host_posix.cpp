// SPDX-License-Identifier: MIT
// The POSIX host: settings first, then the locale; drives are directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_beneath.h"
#include "platform/host.h"
#include "platform/host_settings.h"

namespace roravuze::host {

uint16_t countryCode() {
  if (const auto country = countryFromSettings()) return *country;
  return countryOfLocale(localeName());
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
  uint16_t page = codePageOfCodeset(localeName());
  if (page == 0) page = codePageOfCountry(countryCode());
  // The process and the system share the locale's code page.
  for (count = 0; count < capacity && count < 2; ++count) out[count] = page;
  return count;
}

char bootDrive() { return bootDriveFromSettings().value_or('C'); }

bool openFile(const char* path, NativeFile* file) {
  if (path == nullptr) return false;
  const char* directory = driveDirectory(path[0]);
  const auto hostPath = pathBelow(directory, path, '/');
  if (!hostPath) return false;
  // The names below the drive's directory, after its separator. The open
  // does not block, so a FIFO cannot stall it; only regular files count.
  const int fd =
      openBeneath(directory, hostPath->c_str() + std::strlen(directory) + 1, BeneathWay::Best);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  *file = fd;
  return true;
}

bool readFile(NativeFile file, void* buffer, size_t length, size_t* got) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n =
        ::read(static_cast<int>(file), static_cast<char*>(buffer) + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *got = done;
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  *got = done;
  return true;
}

void closeFile(NativeFile file) { ::close(static_cast<int>(file)); }

}  // namespace roravuze::host
