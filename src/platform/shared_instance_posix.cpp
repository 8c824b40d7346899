// SPDX-License-Identifier: MIT
// The shared instance on a POSIX host: a named shared-memory object of the
// user's.
//
// A shared instance is a POSIX shared-memory object, owner-only, whose name
// holds the user id and the instance name. Two open-file-description locks
// on it mark its use: byte 0 is a gate held while a process attaches, byte 1
// is read-locked by every process that has the instance attached. The
// kernel drops both when the last descriptor closes, also on a crash, so a
// process that attaches while no other holds byte 1 knows the state is
// stale and starts it from zero, as at a first load.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host.h"
#include "platform/host_settings.h"

namespace roravuze::host {
namespace {

int g_sharedFd = -1;

bool lockByte(int fd, int command, short type, off_t byte) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  int rc;
  do {
    rc = ::fcntl(fd, command, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// True when no other open file description holds a lock on `byte`.
bool aloneOn(int fd, off_t byte, bool* alone) {
  struct flock probe;
  std::memset(&probe, 0, sizeof probe);
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = byte;
  probe.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  *alone = probe.l_type == F_UNLCK;
  return true;
}

}  // namespace

void* attachSharedMemory(const char* name, size_t size) {
  char path[64];
  std::snprintf(path, sizeof path, "/roravuze-v1-%lu-%s", static_cast<unsigned long>(::geteuid()),
                name);
  const int fd = ::shm_open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return nullptr;
  auto fail = [fd]() -> void* {
    ::close(fd);  // also drops any lock taken on it
    return nullptr;
  };

  // Only an object of our own, closed to everybody else, is used.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0)
    return fail();

  if (!lockByte(fd, F_OFD_SETLKW, F_WRLCK, 0)) return fail();
  bool alone = false;
  if (!lockByte(fd, F_OFD_SETLK, F_RDLCK, 1) || !aloneOn(fd, 1, &alone)) return fail();
  const auto kSize = static_cast<off_t>(size);
  if (alone) {
    // Nobody has the instance in use: start it from zero.
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, kSize) != 0) return fail();
  } else if (::fstat(fd, &st) != 0 || st.st_size != kSize) {
    return fail();
  }
  void* mapped = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return fail();
  lockByte(fd, F_OFD_SETLK, F_UNLCK, 0);
  g_sharedFd = fd;
  return mapped;
}

void detachSharedMemory(void* memory, size_t size) {
  ::munmap(memory, size);
  ::close(g_sharedFd);
  g_sharedFd = -1;
}

}  // namespace roravuze::host
