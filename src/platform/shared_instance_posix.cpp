// SPDX-License-Identifier: MIT
// The shared instance on a POSIX host: a file of the user's in a directory
// where nobody else can take its name.
//
// The instance is the file "roravuze-v<layout>-<uid>-<name>" in the user's
// runtime directory (XDG_RUNTIME_DIR, which must be the user's and mode
// 0700), or in /dev/shm when that is not set. /dev/shm is open to every
// user, so there the file is created with O_EXCL and one that exists is
// used only when it is a plain file of the user's, mode 0600, with no other
// name: a name that another user took leaves this user's processes private,
// never in a state somebody else can read or change. No link is followed.
//
// Open-file-description locks on the file's bytes do the locking, where no
// write to the memory can reach them: byte 0 is a gate held while a process
// attaches, byte 1 is read-locked by every process that has the instance
// attached, byte 2 is the lock of the instance's changes. The kernel drops
// them when the last descriptor of their description closes, also on a
// crash, so a process that attaches while no other holds byte 1 knows the
// state is stale and starts it from zero, as at a first load. The file
// starts with the header of platform/shared_instance_header.h, written by
// whoever starts it and checked by every later process.
//
// Threads of one process share its description, which a lock of it does
// not keep apart: a mutex of the process orders them first. A forked child
// shares its parent's description too, so it opens one of its own before
// its first change.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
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
constexpr off_t kGateByte = 0;
constexpr off_t kInUseByte = 1;
constexpr off_t kChangeByte = 2;
constexpr size_t kPathCapacity = 4096;

struct Attachment {
  int fd = -1;
  void* base = nullptr;  // the header; the caller's memory follows it
  size_t length = 0;
  pid_t process = 0;  // whose description fd is
  dev_t device = 0;
  ino_t inode = 0;
  char path[kPathCapacity] = {};
};
Attachment g_attachment;

// The end of a wait of kSharedLockWaitMilliseconds from now.
struct timespec deadlineOfWait() {
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += kSharedLockWaitMilliseconds / 1000;
  t.tv_nsec += (kSharedLockWaitMilliseconds % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

bool passed(const struct timespec& deadline) {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > deadline.tv_sec ||
         (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// The mutex that orders the threads of this process. Robust, so that a
// thread that ends holding it (cancelled in the wait for the file's lock)
// does not shut the others out. Held across a fork, so that no change is
// half-way when the child's copy is made; the child, whose one thread does
// not own it, makes it afresh.
pthread_mutex_t g_threadLock;
pthread_once_t g_threadLockOnce = PTHREAD_ONCE_INIT;
bool g_threadLockUsable = false;
bool g_heldForFork = false;

bool makeThreadLock() {
  pthread_mutexattr_t attr;
  if (::pthread_mutexattr_init(&attr) != 0) return false;
  const bool made = ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
                    ::pthread_mutex_init(&g_threadLock, &attr) == 0;
  ::pthread_mutexattr_destroy(&attr);
  return made;
}

bool takeThreadLock(const struct timespec& deadline) {
  switch (::pthread_mutex_clocklock(&g_threadLock, CLOCK_MONOTONIC, &deadline)) {
    case 0:
      return true;
    case EOWNERDEAD:
      // What the dead thread left half-done, the mark in the instance tells.
      ::pthread_mutex_consistent(&g_threadLock);
      return true;
    default:
      return false;
  }
}

void beforeFork() { g_heldForFork = g_threadLockUsable && takeThreadLock(deadlineOfWait()); }
void afterForkInParent() {
  if (g_heldForFork) ::pthread_mutex_unlock(&g_threadLock);
}
void afterForkInChild() {
  if (g_threadLockUsable) g_threadLockUsable = makeThreadLock();
}

void initThreadLock() {
  g_threadLockUsable =
      makeThreadLock() && ::pthread_atfork(beforeFork, afterForkInParent, afterForkInChild) == 0;
}

// What a runtime directory that is not the user's alone is instead, and
// what it needs, into `out`.
void describeUnfitRuntimeDirectory(const char* runtime, char* out, size_t capacity) {
  const unsigned long user = ::geteuid();
  struct stat st;
  if (runtime[0] != '/') {
    std::snprintf(out, capacity, "XDG_RUNTIME_DIR '%s' is not an absolute path", runtime);
  } else if (::stat(runtime, &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::snprintf(out, capacity, "XDG_RUNTIME_DIR '%s' is not a directory", runtime);
  } else {
    std::snprintf(out, capacity,
                  "XDG_RUNTIME_DIR '%s' is owned by uid %lu with mode %04o; it needs mode 0700 "
                  "and the owner uid %lu, this user",
                  runtime, static_cast<unsigned long>(st.st_uid),
                  static_cast<unsigned>(st.st_mode & 07777), user);
  }
}

// The instance's path, or the reason there is none (for an unfit runtime
// directory, its description in `out`).
SharedMemoryStatus placeOf(const char* name, uint32_t layoutVersion, char* out, size_t capacity) {
  const char* home = "/dev/shm";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0) {
    struct stat st;
    if (runtime[0] != '/' || ::stat(runtime, &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 0777) != 0700) {
      describeUnfitRuntimeDirectory(runtime, out, capacity);
      return SharedMemoryStatus::kNoRuntimeDirectory;
    }
    home = runtime;
  }
  const int length = std::snprintf(out, capacity, "%s/roravuze-v%lu-%lu-%s", home,
                                   static_cast<unsigned long>(layoutVersion),
                                   static_cast<unsigned long>(::geteuid()), name);
  if (length < 0 || static_cast<size_t>(length) >= capacity) {
    if (capacity > 0) out[0] = '\0';
    return SharedMemoryStatus::kNoRuntimeDirectory;
  }
  return SharedMemoryStatus::kPlaceKnown;
}

// Whether what stands under the instance's name may be used: a plain file
// of this user's with no other name (a hard link to a file of the user's is
// not the instance), read-write for the user and closed to everybody else.
// If not, *why says why.
bool usable(const struct stat& st, SharedMemoryStatus* why) {
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
    *why = SharedMemoryStatus::kSquatted;
    return false;
  }
  if ((st.st_mode & 07777) != 0600) {
    *why = SharedMemoryStatus::kOpenToOthers;
    return false;
  }
  return true;
}

// Why an existing name could not be opened.
SharedMemoryStatus whyNotOpened(const char* path, int error) {
  struct stat st;
  if (SharedMemoryStatus why; ::lstat(path, &st) == 0 && !usable(st, &why)) return why;
  return error == ENOENT ? SharedMemoryStatus::kAbsent : SharedMemoryStatus::kUnavailable;
}

int openNoFollow(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, S_IRUSR | S_IWUSR);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool lockByte(int fd, short type, off_t byte) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  int rc;
  do {
    rc = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

enum class Wait : uint8_t { kTaken, kTimedOut, kRefused };

// Locks `byte`, retrying until the deadline while another description
// holds it: a few microseconds at first, at most 10 ms between tries.
Wait lockByteBy(int fd, short type, off_t byte, const struct timespec& deadline) {
  long pauseNs = 20000;
  while (!lockByte(fd, type, byte)) {
    if (errno != EAGAIN && errno != EACCES) return Wait::kRefused;
    if (passed(deadline)) return Wait::kTimedOut;
    const struct timespec pause = {0, pauseNs};
    ::nanosleep(&pause, nullptr);
    if (pauseNs < 10000000L) pauseNs *= 2;
  }
  return Wait::kTaken;
}

SharedMemoryStatus statusOf(Wait wait) {
  return wait == Wait::kTimedOut ? SharedMemoryStatus::kLockHeld : SharedMemoryStatus::kUnavailable;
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
      *status = SharedMemoryStatus::kUnavailable;
      return -1;
    }
    if (errno != EEXIST) {
      *status = SharedMemoryStatus::kUnavailable;
      return -1;
    }
    fd = openNoFollow(path, O_RDWR);
    if (fd >= 0) return fd;
    *status = whyNotOpened(path, errno);
    if (*status != SharedMemoryStatus::kAbsent) return -1;
  }
  *status = SharedMemoryStatus::kUnavailable;
  return -1;
}

// Makes the attachment's descriptor one of this process's own description:
// a forked child shares its parent's, whose locks do not keep the two
// apart. The file is opened again by its name and must be the one mapped.
// Called with the thread lock held.
bool ownDescription() {
  if (g_attachment.process == ::getpid()) return true;
  const int fd = openNoFollow(g_attachment.path, O_RDWR);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_dev != g_attachment.device ||
      st.st_ino != g_attachment.inode || !lockByte(fd, F_RDLCK, kInUseByte)) {
    ::close(fd);
    return false;
  }
  ::close(g_attachment.fd);
  g_attachment.fd = fd;
  g_attachment.process = ::getpid();
  return true;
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
  if (*status != SharedMemoryStatus::kPlaceKnown) return nullptr;
  const int fd = openForUse(path, status);
  if (fd < 0) return nullptr;
  auto fail = [fd, status](SharedMemoryStatus why) -> void* {
    ::close(fd);  // also drops any lock taken on it
    *status = why;
    return nullptr;
  };

  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(SharedMemoryStatus::kUnavailable);
  if (SharedMemoryStatus why; !usable(st, &why)) return fail(why);

  if (const Wait gate = lockByteBy(fd, F_WRLCK, kGateByte, deadlineOfWait()); gate != Wait::kTaken)
    return fail(statusOf(gate));
  bool used = false;
  if (!lockByte(fd, F_RDLCK, kInUseByte) || !othersOn(fd, kInUseByte, &used))
    return fail(SharedMemoryStatus::kUnavailable);
  const size_t length = kHeaderSize + size;
  const auto fileSize = static_cast<off_t>(length);
  if (!used) {
    // Nobody has the instance in use: start it from zero.
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, fileSize) != 0)
      return fail(SharedMemoryStatus::kUnavailable);
  } else if (::fstat(fd, &st) != 0 || st.st_size != fileSize) {
    return fail(SharedMemoryStatus::kForeignLayout);
  }
  void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return fail(SharedMemoryStatus::kUnavailable);
  if (!used) {
    writeSharedInstanceHeader(base, layoutVersion, size);
  } else if (!sharedInstanceHeaderFits(base, layoutVersion, size)) {
    ::munmap(base, length);
    return fail(SharedMemoryStatus::kForeignLayout);
  }
  lockByte(fd, F_UNLCK, kGateByte);
  *status = SharedMemoryStatus::kShared;
  g_attachment = Attachment{fd, base, length, ::getpid(), st.st_dev, st.st_ino, {}};
  std::memcpy(g_attachment.path, path, sizeof path);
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
  if (g_attachment.fd < 0 || memory != static_cast<char*>(g_attachment.base) + kHeaderSize)
    return SharedLock::kFailed;
  ::pthread_once(&g_threadLockOnce, initThreadLock);
  const struct timespec deadline = deadlineOfWait();
  if (!g_threadLockUsable || !takeThreadLock(deadline)) return SharedLock::kFailed;
  if (!ownDescription() ||
      lockByteBy(g_attachment.fd, F_WRLCK, kChangeByte, deadline) != Wait::kTaken) {
    ::pthread_mutex_unlock(&g_threadLock);
    return SharedLock::kFailed;
  }
  return markChange(memory) ? SharedLock::kTakenAfterDeath : SharedLock::kTaken;
}

void unlockSharedMemory(void* memory) {
  clearChangeMark(memory);
  lockByte(g_attachment.fd, F_UNLCK, kChangeByte);
  ::pthread_mutex_unlock(&g_threadLock);
}

const void* lookAtSharedMemory(const char* name, uint32_t layoutVersion, size_t size,
                               SharedMemoryStatus* status) {
  char path[kPathCapacity];
  *status = placeOf(name, layoutVersion, path, sizeof path);
  if (*status != SharedMemoryStatus::kPlaceKnown) return nullptr;
  const int fd = openNoFollow(path, O_RDONLY);
  if (fd < 0) {
    *status = whyNotOpened(path, errno);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0)
    *status = SharedMemoryStatus::kUnavailable;
  else if (usable(st, status))
    *status = SharedMemoryStatus::kShared;  // unless a check below finds otherwise
  // The gate, read-locked: no process is half-way through attaching.
  const struct timespec deadline = deadlineOfWait();
  if (*status == SharedMemoryStatus::kShared) {
    if (const Wait gate = lockByteBy(fd, F_RDLCK, kGateByte, deadline); gate != Wait::kTaken)
      *status = statusOf(gate);
  }
  bool used = false;
  if (*status == SharedMemoryStatus::kShared && (!othersOn(fd, kInUseByte, &used) || !used))
    *status = SharedMemoryStatus::kIdle;
  // A change that does not end within the wait: a holder that is stopped.
  // The look takes the lock shared and lets go at once.
  if (*status == SharedMemoryStatus::kShared) {
    if (const Wait change = lockByteBy(fd, F_RDLCK, kChangeByte, deadline); change != Wait::kTaken)
      *status = statusOf(change);
    else
      lockByte(fd, F_UNLCK, kChangeByte);
  }
  const size_t length = kHeaderSize + size;
  void* base = nullptr;
  if (*status == SharedMemoryStatus::kShared) {
    if (::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(length)) {
      *status = SharedMemoryStatus::kForeignLayout;
    } else {
      base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
      if (base == MAP_FAILED) {
        base = nullptr;
        *status = SharedMemoryStatus::kUnavailable;
      } else if (!sharedInstanceHeaderFits(base, layoutVersion, size)) {
        ::munmap(base, length);
        base = nullptr;
        *status = SharedMemoryStatus::kForeignLayout;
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
