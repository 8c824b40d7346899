// SPDX-License-Identifier: MIT
// The shared instance under load and faults: many processes on one instance,
// processes killed in the middle of their use, other users, squatted names.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "filter/library_instance.h"
#include "library_fixture.h"
#include "shared_instance_name.h"
#include "soak_script.h"
#include "worker_processes.h"

namespace roravuze::testing {
namespace {

constexpr uid_t kOtherUid = 65534;  // nobody

std::string shmPath(uid_t uid, const std::string& name) {
  return "/" + instanceFileName(uid, name);
}

// Runs `body` in a forked child and returns what it reports: "" when all
// went well, else a description of what failed.
template <typename Body>
std::string runInChild(Body body) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(pipeFd[0]);
    const std::string report = body();
    (void)!::write(pipeFd[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipeFd[1]);
  std::string report;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0)
    report.append(buffer, static_cast<size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (child died)";
  return report;
}

// A child that attaches afresh, does `setup`, reports readiness, then keeps
// using the instance until it is killed.
struct BusyChild {
  pid_t pid = -1;
  bool ready = false;
};

template <typename Setup, typename Loop>
BusyChild startBusyChild(Setup setup, Loop loop) {
  int pipeFd[2];
  BusyChild child;
  if (::pipe(pipeFd) != 0) return child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::close(pipeFd[0]);
    detachLibraryState();
    const char ok = setup() ? 'y' : 'n';
    (void)!::write(pipeFd[1], &ok, 1);
    for (;;) loop();
  }
  ::close(pipeFd[1]);
  char c = 0;
  child.ready = ::read(pipeFd[0], &c, 1) == 1 && c == 'y';
  ::close(pipeFd[0]);
  return child;
}

bool killChild(pid_t pid) {
  if (::kill(pid, SIGKILL) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool allZero(const LibraryState& s) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
  return std::all_of(bytes, bytes + sizeof s, [](unsigned char b) { return b == 0; });
}

class SharedInstanceFaultTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    ::unsetenv("XDG_RUNTIME_DIR");  // the instances of these tests live in /dev/shm
    name_ = "faults-" + std::to_string(::getpid());
    path_ = shmPath(::geteuid(), name_);
    ::shm_unlink(path_.c_str());
  }
  void TearDown() override {
    FilterTest::TearDown();
    ::shm_unlink(path_.c_str());
    for (const std::string& p : extraPaths_) ::shm_unlink(p.c_str());
  }

  // Attaches this process to the test's instance without initialising it.
  LibraryState& attachInstance() {
    ::setenv("RORAVUZE_INSTANCE", name_.c_str(), 1);
    detachLibraryState();
    return libraryState();
  }

  std::string name_, path_;
  std::vector<std::string> extraPaths_;
};

// ---------------------------------------------------------------------------
// Soak: 8 programs interleave their calls on one instance; every result and
// record must equal what a private instance gives for the same calls.

bool sameSettings(const HandleEntry& a, const HandleEntry& b) {
  return a.handle == b.handle && a.settings.sameLayout == b.settings.sameLayout &&
         a.keys().cpGuard() == b.keys().cpGuard() &&
         a.settings.dstKbdType == b.settings.dstKbdType &&
         a.settings.srcKbdType == b.settings.srcKbdType &&
         a.settings.nlsPassThrough == b.settings.nlsPassThrough &&
         a.keys().srcCodePage() == b.keys().srcCodePage() &&
         a.settings.dstCodePage == b.settings.dstCodePage &&
         a.settings.srcMap == b.settings.srcMap && a.settings.dstMap == b.settings.dstMap &&
         a.srcMapCount == b.srcMapCount && a.dstMapCount == b.dstMapCount &&
         a.keys().swallowPending() == b.keys().swallowPending() &&
         (a.keys().swallowPending() == 0 || a.keys().swallowScan() == b.keys().swallowScan());
}

TEST_F(SharedInstanceFaultTest, SoakOfEightProcessesMatchesPrivateInstances) {
  struct Country {
    uint16_t code;
    const char* codePages;
  };
  for (const Country country :
       {Country{81, "437,942"}, Country{82, "949,949"}, Country{88, "437,950"}}) {
    SCOPED_TRACE(country.code);
    setCountry(country.code);
    setCodePages(country.codePages);
    const int fd = ::memfd_create("roravuze-soak", 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, sizeof(SoakArena)), 0);
    void* mem = ::mmap(nullptr, sizeof(SoakArena), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(mem, MAP_FAILED);
    auto* arena = new (mem) SoakArena{};
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(&arena->lock, &attr);
    pthread_mutexattr_destroy(&attr);
    arena->lastProcess = -1;

    // This process keeps the instance in use, uninitialised: the first call
    // of whichever process comes first initialises it.
    attachInstance();
    const std::string fdArg = std::to_string(fd);
    pid_t pids[kSoakProcesses];
    for (int p = 0; p < kSoakProcesses; ++p) {
      const std::string processArg = std::to_string(p);
      pids[p] = ::fork();
      ASSERT_GE(pids[p], 0);
      if (pids[p] == 0) {
        ::execl(RORAVUZE_SOAK_WORKER, RORAVUZE_SOAK_WORKER, fdArg.c_str(), processArg.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
    }
    ASSERT_EQ(
        waitForWorkers(std::vector<pid_t>(pids, pids + kSoakProcesses), std::chrono::seconds(120)),
        "");
    // Each process ran alongside the others, not one after another.
    EXPECT_GT(arena->switches, kSoakProcesses * 10);

    // What the shared instance holds now, for the comparison below.
    static LibraryState shared;
    shared = libraryState();
    detachLibraryState();  // the instance is not used any more
    ::setenv("RORAVUZE_INSTANCE", "private", 1);

    int openInShared = 0;
    for (const HandleEntry& e : shared.handleTable) openInShared += e.handle != FREE_HANDLE;
    int openInPrivate = 0;
    for (int p = 0; p < kSoakProcesses; ++p) {
      SCOPED_TRACE("process " + std::to_string(p));
      detachLibraryState();  // a fresh private instance
      SoakScript script(p);
      int mismatches = 0;
      for (int i = 0; i < kSoakCalls && mismatches < 5; ++i) {
        const Outcome expected = perform(script.next());
        const Outcome& got = arena->outcomes[p][i];
        if (got.result != expected.result || got.kbdType != expected.kbdType ||
            !sameBytes(got.key, expected.key)) {
          ++mismatches;
          ADD_FAILURE() << "call " << i << ": shared gave " << std::hex << got.result << " "
                        << got.kbdType << " " << hex(got.key) << ", private " << expected.result
                        << " " << expected.kbdType << " " << hex(expected.key);
        }
      }
      // The process's handles stand in the shared table as in its private one.
      for (uint16_t h : script.handles()) {
        const HandleEntry* mine = findHandle(libraryState(), h);
        const HandleEntry* theirs = findHandle(shared, h);
        ASSERT_EQ(mine == nullptr, theirs == nullptr) << "handle " << h;
        if (mine == nullptr) continue;
        ++openInPrivate;
        EXPECT_TRUE(sameSettings(*mine, *theirs)) << "handle " << h;
      }
    }
    EXPECT_EQ(openInShared, openInPrivate) << "the shared table holds handles nobody opened";
    EXPECT_GT(openInPrivate, 0);

    pthread_mutex_destroy(&arena->lock);
    ::munmap(mem, sizeof(SoakArena));
    ::close(fd);
    ::shm_unlink(path_.c_str());
  }
}

TEST(WorkerProcessesTest, AWorkerThatCrashesEndsTheWaitWithItsSignal) {
  // Two workers would wait for ever; the third crashes.
  std::vector<pid_t> workers;
  for (int i = 0; i < 3; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (i == 1) ::raise(SIGABRT);
      for (;;) ::pause();
    }
    workers.push_back(pid);
  }
  EXPECT_EQ(
      waitForWorkers(workers, std::chrono::seconds(300)),
      "worker 1 died of signal " + std::to_string(SIGABRT) + " (" + ::strsignal(SIGABRT) + ")");
  // The others were taken down and reaped.
  for (pid_t pid : workers) EXPECT_EQ(::kill(pid, 0), -1);
}

// ---------------------------------------------------------------------------
// Crash: a process killed in the middle of its use.

TEST_F(SharedInstanceFaultTest, KilledProcessLeavesNoStaleState) {
  ::setenv("RORAVUZE_INSTANCE", name_.c_str(), 1);
  setCountry(81);
  setCodePages("437,932");
  detachLibraryState();  // this process does not use the instance

  // The only user dies while it translates and reopens handles.
  BusyChild child = startBusyChild(
      [] {
        for (uint16_t h = 1; h <= 50; ++h)
          if (DBKBDOPEN(h, 5, 0, 932, 942) != DEZID_LAYOUTS_DIFFER) return false;
        return true;
      },
      [] {
        KeyRecord key = Key{0x3A, 0, 0, 0x0002}.record();
        DBKBDTRANSLATE(1, &key);
        DBKBDOPEN(2, 0, 0, 0, 932);
        DBKBDCLOSE(3);
        DBKBDOPEN(3, 6, 5, 932, 942);
      });
  ASSERT_TRUE(child.ready);
  ::usleep(20000);
  ASSERT_TRUE(killChild(child.pid));

  // Nobody has the instance in use: the next process starts from zero.
  EXPECT_TRUE(allZero(attachInstance())) << "stale state survived the crash";
  EXPECT_EQ(DBKBDCLOSE(1), DEZID_ERR_HANDLE);
  EXPECT_EQ(DBKBDCLOSE(50), DEZID_ERR_HANDLE);

  // While this process has it in use, the state outlives a killed user.
  ASSERT_EQ(DBKBDOPEN(500, 5, 0, 932, 932), DEZID_LAYOUTS_DIFFER);
  child = startBusyChild([] { return DBKBDOPEN(7, 0, 0, 932, 932) == DEZID_OK; },
                         [] {
                           KeyRecord key = Key{0x70, 0x20, 0, 0x0002}.record();
                           DBKBDTRANSLATE(7, &key);
                           DBKBDNOTIFY(7, 0, 932);
                         });
  ASSERT_TRUE(child.ready);
  ::usleep(20000);
  ASSERT_TRUE(killChild(child.pid));
  EXPECT_EQ(entryOf(7).settings.srcKbdType, 0);
  EXPECT_EQ(entryOf(500).settings.dstKbdType, 5);
  // And a process that attaches now sees both handles.
  EXPECT_EQ(runInChild([] {
              detachLibraryState();
              std::string failed;
              if (DBKBDNOTIFY(7, 0, 932) != DEZID_OK) failed += "handle 7 lost; ";
              if (DBKBDCLOSE(500) != DEZID_OK) failed += "handle 500 lost; ";
              return failed;
            }),
            "");
  EXPECT_EQ(DBKBDCLOSE(500), DEZID_ERR_HANDLE) << "the child's close did not reach this process";
}

// ---------------------------------------------------------------------------
// Another user, and objects that are not ours.

TEST_F(SharedInstanceFaultTest, OtherUserCannotReadOrChangeTheInstance) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "runs only as root: it needs a child that drops to another user id";
  ASSERT_NE(::geteuid(), kOtherUid);
  setCountry(81);
  attachInstance();
  ASSERT_EQ(DBKBDOPEN(7, 5, 0, 932, 942), DEZID_LAYOUTS_DIFFER);
  const HandleEntry before = entryOf(7);

  // The other user's own instance name is taken by an object that is not
  // the user's: once closed to it, once open to everybody but owned by root.
  const std::string otherPath = shmPath(kOtherUid, name_);
  extraPaths_.push_back(otherPath);
  for (mode_t squatMode : {mode_t{0600}, mode_t{0666}}) {
    SCOPED_TRACE(squatMode);
    ::shm_unlink(otherPath.c_str());
    const int squat = ::shm_open(otherPath.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(squat, 0);
    ASSERT_EQ(::fchmod(squat, squatMode), 0);

    const std::string ownPath = path_;
    const std::string report = runInChild([&] {
      detachLibraryState();  // a process of its own, not a fork of ours
      if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0)
        return std::string("could not drop to uid ") + std::to_string(kOtherUid);
      std::string failed;
      for (int flags : {O_RDONLY, O_RDWR}) {
        const int fd = ::shm_open(ownPath.c_str(), flags, 0);
        if (fd >= 0 || errno != EACCES) failed += "root's instance opened; ";
        if (fd >= 0) ::close(fd);
      }
      if (::shm_unlink(ownPath.c_str()) == 0) failed += "root's instance unlinked; ";
      // Its own calls work, on a state that is its alone.
      if (DBKBDCLOSE(7) != DEZID_ERR_HANDLE) failed += "root's handle seen; ";
      if (DBKBDOPEN(7, 0, 0, 932, 932) != DEZID_OK) failed += "open failed; ";
      KeyRecord key = Key{0x1E, 'a', 0x1E}.record();
      if (DBKBDTRANSLATE(7, &key) != DEZID_OK) failed += "translate failed; ";
      if (DBKBDNOTIFY(7, 1, 437) != DEZID_OK) failed += "notify failed; ";
      if (DBKBDCLOSE(7) != DEZID_OK) failed += "close failed; ";
      return failed;
    });
    EXPECT_EQ(report, "");

    struct stat st;
    ASSERT_EQ(::fstat(squat, &st), 0);
    EXPECT_EQ(st.st_size, 0) << "the other user took an object that is not its own";
    ::close(squat);
    const HandleEntry& after = entryOf(7);
    EXPECT_TRUE(sameSettings(before, after)) << "root's handle changed";
  }
}

TEST_F(SharedInstanceFaultTest, ObjectPlantedByOtherUserIsNotUsed) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "runs only as root: it needs a child that drops to another user id";
  // Another user creates an owner-only object under this user's instance
  // name before this user attaches. Root could open it; it must not.
  const std::string ownPath = path_;
  ASSERT_EQ(
      runInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0)
          return "could not drop to uid " + std::to_string(kOtherUid);
        const int fd = ::shm_open(ownPath.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ::fchmod(fd, 0600) != 0) return std::string("could not plant");
        ::close(fd);
        return std::string();
      }),
      "");
  setCountry(81);
  attachInstance();
  ASSERT_EQ(DBKBDOPEN(3, 0, 0, 932, 932), DEZID_OK);
  EXPECT_EQ(instanceStatus(), host::SharedMemoryStatus::kSquatted);
  KeyRecord key = Key{0x1E, 'a', 0x1E}.record();
  EXPECT_EQ(DBKBDTRANSLATE(3, &key), DEZID_OK);
  struct stat st;
  ASSERT_EQ(::stat(("/dev/shm" + path_).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOtherUid);
  EXPECT_EQ(st.st_size, 0) << "the other user's object was used";

  // With a runtime directory of its own the user shares an instance again:
  // nobody else can create names there.
  std::string runtime = ::testing::TempDir() + "roravuze-run-XXXXXX";
  ASSERT_NE(::mkdtemp(runtime.data()), nullptr);
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  attachInstance();
  ASSERT_EQ(DBKBDOPEN(3, 0, 0, 932, 932), DEZID_OK);
  EXPECT_EQ(instanceStatus(), host::SharedMemoryStatus::kShared);
  EXPECT_EQ(runInChild([] {
              detachLibraryState();
              return DBKBDCLOSE(3) == DEZID_OK ? "" : "not shared";
            }),
            "");
  detachLibraryState();
  ::unsetenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
}

TEST_F(SharedInstanceFaultTest, ObjectsThatAreNotOwnerOnlyAreNotUsed) {
  setCountry(81);
  // A new instance is owner-only whatever the umask.
  const mode_t oldMask = ::umask(0);
  attachInstance();
  ::umask(oldMask);
  struct stat st;
  ASSERT_EQ(::stat(("/dev/shm" + path_).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  detachLibraryState();
  ASSERT_EQ(::shm_unlink(path_.c_str()), 0);

  // An object in the instance's place that others could read or write, or
  // that is no plain object at all, is left alone: the state is private.
  const std::string target = ::testing::TempDir() + "roravuze-target-" + std::to_string(::getpid());
  // A file of the user's under another name in the same file system, which
  // a hard link would give the instance's name too.
  const std::string linkTarget = "/dev/shm/roravuze-linked-" + std::to_string(::getpid());
  enum Kind { OtherMode, SymbolicLink, HardLink, Directory };
  struct Case {
    Kind kind;
    mode_t mode;  // of an object of OtherMode
  };
  const Case cases[] = {
      {OtherMode, 0640},  {OtherMode, 0602}, {OtherMode, 04600}, {OtherMode, 02600},
      {OtherMode, 01600}, {SymbolicLink, 0}, {HardLink, 0},      {Directory, 0},
  };
  for (const auto [kind, mode] : cases) {
    char trace[32];
    std::snprintf(trace, sizeof trace, "kind %d, mode %04o", static_cast<int>(kind),
                  static_cast<unsigned>(mode));
    SCOPED_TRACE(trace);
    const std::string fsPath = "/dev/shm" + path_;
    switch (kind) {
      case OtherMode: {
        const int fd = ::shm_open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fchmod(fd, mode), 0);
        ::close(fd);
        break;
      }
      case HardLink: {
        FILE* f = std::fopen(linkTarget.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("keep me", f);
        std::fclose(f);
        ASSERT_EQ(::chmod(linkTarget.c_str(), 0600), 0);  // would pass for an instance
        ASSERT_EQ(::link(linkTarget.c_str(), fsPath.c_str()), 0);
        break;
      }
      case SymbolicLink: {
        FILE* f = std::fopen(target.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("keep me", f);
        std::fclose(f);
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);  // would pass for an instance
        ASSERT_EQ(::symlink(target.c_str(), fsPath.c_str()), 0);
        break;
      }
      case Directory:
        ASSERT_EQ(::mkdir(fsPath.c_str(), 0700), 0);
        break;
    }
    attachInstance();
    ASSERT_EQ(DBKBDOPEN(9, 0, 0, 932, 932), DEZID_OK);
    EXPECT_EQ(instanceStatus(), kind == OtherMode ? host::SharedMemoryStatus::kOpenToOthers
                                                  : host::SharedMemoryStatus::kSquatted);
    host::SharedMemoryStatus looked;
    EXPECT_EQ(host::lookAtSharedMemory(name_.c_str(), libraryStateLayout(), sizeof(LibraryState),
                                       &looked),
              nullptr);
    EXPECT_EQ(looked, instanceStatus()) << "a look tells another story";
    KeyRecord key = Key{0x1E, 'a', 0x1E}.record();
    EXPECT_EQ(DBKBDTRANSLATE(9, &key), DEZID_OK);
    EXPECT_EQ(runInChild([] {
                detachLibraryState();
                return DBKBDCLOSE(9) == DEZID_ERR_HANDLE ? "" : "the state was shared";
              }),
              "");
    detachLibraryState();

    struct stat after;
    ASSERT_EQ(::lstat(fsPath.c_str(), &after), 0);
    switch (kind) {
      case OtherMode:
        EXPECT_EQ(after.st_size, 0) << "the object was used";
        EXPECT_EQ(after.st_mode & 07777, mode);
        break;
      case HardLink:
        EXPECT_EQ(after.st_size, 7) << "the linked file was used";
        ::unlink(linkTarget.c_str());
        break;
      case SymbolicLink: {
        EXPECT_TRUE(S_ISLNK(after.st_mode));
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, 7) << "the link was followed";
        ::unlink(target.c_str());
        break;
      }
      case Directory:
        EXPECT_TRUE(S_ISDIR(after.st_mode));
        break;
    }
    if (kind == Directory)
      ::rmdir(fsPath.c_str());
    else
      ::unlink(fsPath.c_str());
  }
}

TEST_F(SharedInstanceFaultTest, InvalidInstanceNamesNeverReachAPath) {
  // Every name carries a tag; no object whose name holds it may appear.
  const std::string tag = "tag" + std::to_string(::getpid());
  auto objectsWithTag = [&] {
    std::vector<std::string> found;
    if (DIR* dir = ::opendir("/dev/shm")) {
      while (const dirent* d = ::readdir(dir))
        if (std::string(d->d_name).find(tag) != std::string::npos) found.push_back(d->d_name);
      ::closedir(dir);
    }
    return found;
  };
  const std::string invalid[] = {
      tag + ".x",  tag + " x",
      tag + "\tx", tag + "/x",
      "../" + tag, tag + "\xc3\xa4",
      tag + "%s",  tag + "*",
      tag + ":",   tag + std::string(33 - tag.size(), 'a'),
  };
  for (const std::string& name : invalid) {
    ::setenv("RORAVUZE_INSTANCE", name.c_str(), 1);
    detachLibraryState();
    EXPECT_EQ(DBKBDOPEN(1, 0, 0, 932, 932), DEZID_OK) << name;
    detachLibraryState();
    const std::vector<std::string> found = objectsWithTag();
    EXPECT_EQ(found, std::vector<std::string>{}) << "name '" << name << "'";
    for (const std::string& object : found) ::shm_unlink(("/" + object).c_str());
  }
  // A valid name of 32 characters does reach its object, so the look above sees one.
  const std::string valid = tag + std::string(32 - tag.size(), '-');
  ::setenv("RORAVUZE_INSTANCE", valid.c_str(), 1);
  detachLibraryState();
  EXPECT_EQ(DBKBDOPEN(1, 0, 0, 932, 932), DEZID_OK);
  extraPaths_.push_back(shmPath(::geteuid(), valid));
  EXPECT_EQ(objectsWithTag(), std::vector<std::string>{shmPath(::geteuid(), valid).substr(1)});
}

}  // namespace
}  // namespace roravuze::testing
