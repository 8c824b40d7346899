// SPDX-License-Identifier: MIT
// The shared instance on a POSIX host: a file of the user's in a directory
// where nobody else can take its name.
//
// The instance is the file "roravuze-v<layout>-<uid>-<name>" in the user's
// runtime directory (XDG_RUNTIME_DIR, which must be the user's and mode
// 0700), or in /dev/shm when that is not set. /dev/shm is open to every
// user, so there the file is created with O_EXCL and one that exists is
// used only when it is a plain file of the user's, mode 0600: a name that
// another user took leaves this user's processes private, never in a state
// somebody else can read or change. No link is followed.
//
// Two open-file-description locks on the file mark its use: byte 0 is a
// gate held while a process attaches, byte 1 is read-locked by every
// process that has the instance attached. The kernel drops both when the
// last descriptor closes, also on a crash, so a process that attaches while
// no other holds byte 1 knows the state is stale and starts it from zero,
// as at a first load. The file starts with the header of
// platform/shared_instance_header.h, written by whoever starts it and
// checked by every later process; it holds the instance's lock, a robust
// process-shared mutex, which the kernel hands on when its holder dies.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "platform/shared_instance_header.h"

namespace roravuze::host {
namespace {

constexpr size_t kHeaderSize = sizeof(SharedInstanceHeader);
static_assert(sizeof(pthread_mutex_t) <= sizeof(SharedInstanceHeader::lock) &&
              alignof(pthread_mutex_t) <= alignof(SharedInstanceHeader));

pthread_mutex_t* lockOf(void* memory) {
  auto* header = reinterpret_cast<SharedInstanceHeader*>(static_cast<char*>(memory) - kHeaderSize);
  return reinterpret_cast<pthread_mutex_t*>(header->lock);
}

bool initLock(void* base) {
  pthread_mutexattr_t attr;
  if (::pthread_mutexattr_init(&attr) != 0) return false;
  const bool ok =
      ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
      ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
      ::pthread_mutex_init(
          reinterpret_cast<pthread_mutex_t*>(static_cast<SharedInstanceHeader*>(base)->lock),
          &attr) == 0;
  ::pthread_mutexattr_destroy(&attr);
  return ok;
}
constexpr size_t kPathCapacity = 4096;

struct Attachment {
  int fd = -1;
  void* base = nullptr;  // the header; the caller's memory follows it
  size_t length = 0;
};
Attachment g_attachment;

// The instance's path, or the reason there is none.
SharedMemoryStatus placeOf(const char* name, uint32_t layoutVersion, char* out, size_t capacity) {
  const char* home = "/dev/shm";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0) {
    struct stat st;
    if (runtime[0] != '/' || ::stat(runtime, &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 0777) != 0700)
      return SharedMemoryStatus::NoRuntimeDirectory;
    home = runtime;
  }
  const int length = std::snprintf(out, capacity, "%s/roravuze-v%lu-%lu-%s", home,
                                   static_cast<unsigned long>(layoutVersion),
                                   static_cast<unsigned long>(::geteuid()), name);
  if (length < 0 || static_cast<size_t>(length) >= capacity)
    return SharedMemoryStatus::NoRuntimeDirectory;
  return SharedMemoryStatus::Attached;
}

// Whether what stands under the instance's name may be used: a plain file
// of this user's, read-write for the user and closed to everybody else.
SharedMemoryStatus fitness(const struct stat& st) {
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return SharedMemoryStatus::Squatted;
  if ((st.st_mode & 07777) != 0600) return SharedMemoryStatus::OpenToOthers;
  return SharedMemoryStatus::Attached;
}

// Why an existing name could not be opened.
SharedMemoryStatus whyNotOpened(const char* path, int error) {
  struct stat st;
  if (::lstat(path, &st) == 0) {
    const SharedMemoryStatus status = fitness(st);
    if (status != SharedMemoryStatus::Attached) return status;
  }
  return error == ENOENT ? SharedMemoryStatus::Absent : SharedMemoryStatus::Unavailable;
}

int openNoFollow(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, S_IRUSR | S_IWUSR);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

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

// True in *used when an open file description other than fd's holds a lock
// on `byte`.
bool othersOn(int fd, off_t byte, bool* used) {
  struct flock probe;
  std::memset(&probe, 0, sizeof probe);
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = byte;
  probe.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  *used = probe.l_type != F_UNLCK;
  return true;
}

// Opens the instance's file for reading and writing, creating it when it is
// not there; -1 with the reason otherwise.
int openForUse(const char* path, SharedMemoryStatus* status) {
  // Two rounds: the file may vanish between a failed creation and the open.
  for (int round = 0; round < 2; ++round) {
    int fd = openNoFollow(path, O_RDWR | O_CREAT | O_EXCL);
    if (fd >= 0) {
      // Owner read-write whatever the umask.
      if (::fchmod(fd, S_IRUSR | S_IWUSR) == 0) return fd;
      ::close(fd);
      *status = SharedMemoryStatus::Unavailable;
      return -1;
    }
    if (errno != EEXIST) {
      *status = SharedMemoryStatus::Unavailable;
      return -1;
    }
    fd = openNoFollow(path, O_RDWR);
    if (fd >= 0) return fd;
    *status = whyNotOpened(path, errno);
    if (*status != SharedMemoryStatus::Absent) return -1;
  }
  *status = SharedMemoryStatus::Unavailable;
  return -1;
}

}  // namespace

SharedMemoryStatus sharedMemoryPlace(const char* name, uint32_t layoutVersion, char* out,
                                     size_t capacity) {
  return placeOf(name, layoutVersion, out, capacity);
}

void* attachSharedMemory(const char* name, uint32_t layoutVersion, size_t size,
                         SharedMemoryStatus* status) {
  char path[kPathCapacity];
  *status = placeOf(name, layoutVersion, path, sizeof path);
  if (*status != SharedMemoryStatus::Attached) return nullptr;
  const int fd = openForUse(path, status);
  if (fd < 0) return nullptr;
  auto fail = [fd, status](SharedMemoryStatus why) -> void* {
    ::close(fd);  // also drops any lock taken on it
    *status = why;
    return nullptr;
  };

  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(SharedMemoryStatus::Unavailable);
  if (const SharedMemoryStatus fit = fitness(st); fit != SharedMemoryStatus::Attached)
    return fail(fit);

  if (!lockByte(fd, F_OFD_SETLKW, F_WRLCK, 0)) return fail(SharedMemoryStatus::Unavailable);
  bool used = false;
  if (!lockByte(fd, F_OFD_SETLK, F_RDLCK, 1) || !othersOn(fd, 1, &used))
    return fail(SharedMemoryStatus::Unavailable);
  const size_t length = kHeaderSize + size;
  const auto fileSize = static_cast<off_t>(length);
  if (!used) {
    // Nobody has the instance in use: start it from zero.
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, fileSize) != 0)
      return fail(SharedMemoryStatus::Unavailable);
  } else if (::fstat(fd, &st) != 0 || st.st_size != fileSize) {
    return fail(SharedMemoryStatus::ForeignLayout);
  }
  void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return fail(SharedMemoryStatus::Unavailable);
  if (!used) {
    writeSharedInstanceHeader(base, layoutVersion, size);
    if (!initLock(base)) {
      ::munmap(base, length);
      return fail(SharedMemoryStatus::Unavailable);
    }
  } else if (!sharedInstanceHeaderFits(base, layoutVersion, size)) {
    ::munmap(base, length);
    return fail(SharedMemoryStatus::ForeignLayout);
  }
  lockByte(fd, F_OFD_SETLK, F_UNLCK, 0);
  g_attachment = Attachment{fd, base, length};
  return static_cast<char*>(base) + kHeaderSize;
}

void detachSharedMemory(void* memory, size_t size) {
  if (g_attachment.fd < 0 || memory != static_cast<char*>(g_attachment.base) + kHeaderSize ||
      g_attachment.length != kHeaderSize + size)
    return;
  ::munmap(g_attachment.base, g_attachment.length);
  ::close(g_attachment.fd);
  g_attachment = Attachment{};
}

SharedLock lockSharedMemory(void* memory) {
  pthread_mutex_t* lock = lockOf(memory);
  switch (::pthread_mutex_lock(lock)) {
    case 0:
      return SharedLock::Taken;
    case EOWNERDEAD:
      // The holder died: the lock is ours, and usable again once marked so.
      ::pthread_mutex_consistent(lock);
      return SharedLock::TakenAfterDeath;
    default:
      return SharedLock::Failed;
  }
}

void unlockSharedMemory(void* memory) { ::pthread_mutex_unlock(lockOf(memory)); }

const void* lookAtSharedMemory(const char* name, uint32_t layoutVersion, size_t size,
                               SharedMemoryStatus* status) {
  char path[kPathCapacity];
  *status = placeOf(name, layoutVersion, path, sizeof path);
  if (*status != SharedMemoryStatus::Attached) return nullptr;
  const int fd = openNoFollow(path, O_RDONLY);
  if (fd < 0) {
    *status = whyNotOpened(path, errno);
    return nullptr;
  }
  struct stat st;
  *status = ::fstat(fd, &st) == 0 ? fitness(st) : SharedMemoryStatus::Unavailable;
  // The gate, read-locked: no process is half-way through attaching.
  if (*status == SharedMemoryStatus::Attached && !lockByte(fd, F_OFD_SETLKW, F_RDLCK, 0))
    *status = SharedMemoryStatus::Unavailable;
  bool used = false;
  if (*status == SharedMemoryStatus::Attached && (!othersOn(fd, 1, &used) || !used))
    *status = SharedMemoryStatus::Idle;
  const size_t length = kHeaderSize + size;
  void* base = nullptr;
  if (*status == SharedMemoryStatus::Attached) {
    if (::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(length)) {
      *status = SharedMemoryStatus::ForeignLayout;
    } else {
      base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
      if (base == MAP_FAILED) {
        base = nullptr;
        *status = SharedMemoryStatus::Unavailable;
      } else if (!sharedInstanceHeaderFits(base, layoutVersion, size)) {
        ::munmap(base, length);
        base = nullptr;
        *status = SharedMemoryStatus::ForeignLayout;
      }
    }
  }
  ::close(fd);  // the mapping stays; the gate opens
  return base == nullptr ? nullptr : static_cast<const char*>(base) + kHeaderSize;
}

void endSharedMemoryLook(const void* memory, size_t size) {
  if (memory == nullptr) return;
  ::munmap(const_cast<char*>(static_cast<const char*>(memory) - kHeaderSize), kHeaderSize + size);
}

}  // namespace roravuze::host
