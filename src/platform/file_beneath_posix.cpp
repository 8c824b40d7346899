// SPDX-License-Identifier: MIT
// Files below a drive's directory, opened without following links.
#include "platform/file_beneath.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#include "platform/host_settings.h"

namespace roravuze::host {
namespace {

constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

template <typename Open>
int openRetried(Open open) {
  int fd;
  do {
    fd = open();
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The kernel's own walk: -1 with ENOSYS where it has none.
int openByKernel(int directory, const char* relative) {
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
  struct open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = kFileFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return openRetried([&] {
    return static_cast<int>(::syscall(SYS_openat2, directory, relative, &how, sizeof how));
  });
#else
  (void)directory;
  (void)relative;
  errno = ENOSYS;
  return -1;
#endif
}

// One name at a time, each opened with O_NOFOLLOW below the one before.
int openByComponents(int directory, const char* relative) {
  HostPath names;
  const size_t length = std::strlen(relative);
  if (length >= sizeof names.text) return -1;
  std::memcpy(names.text, relative, length + 1);
  int current = directory;
  char* name = names.text;
  while (true) {
    char* slash = std::strchr(name, '/');
    if (slash != nullptr) *slash = '\0';
    const int flags = slash != nullptr ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : kFileFlags;
    const int next = openRetried([&] { return ::openat(current, name, flags | O_NOFOLLOW); });
    if (current != directory) ::close(current);
    if (next < 0 || slash == nullptr) return next;
    current = next;
    name = slash + 1;
  }
}

}  // namespace

int openBeneath(const char* directory, const char* relative, BeneathWay way) {
  const int top =
      openRetried([&] { return ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (top < 0) return -1;
  int fd = -1;
  if (way == BeneathWay::Best) fd = openByKernel(top, relative);
  // Without openat2 (an older kernel, or a filter that forbids it), by names.
  if (way == BeneathWay::ByComponents || (fd < 0 && (errno == ENOSYS || errno == EPERM)))
    fd = openByComponents(top, relative);
  ::close(top);
  return fd;
}

}  // namespace roravuze::host
