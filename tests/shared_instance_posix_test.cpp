// SPDX-License-Identifier: MIT
// One library state shared by the processes of a named instance, and a
// private state that stays in its process.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "filter/library_instance.h"
#include "library_fixture.h"
#include "shared_instance_name.h"

namespace roravuze::testing {
namespace {

class SharedInstanceTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    ::unsetenv("XDG_RUNTIME_DIR");  // the instances of these tests live in /dev/shm
    name_ = "test-" + std::to_string(::getpid());
    path_ = "/" + instanceFileName(::geteuid(), name_);
  }
  void TearDown() override {
    FilterTest::TearDown();
    ::shm_unlink(path_.c_str());
  }

  // Runs `child` in a forked process that attaches afresh, while the parent
  // keeps its own attachment. Returns the child's pid; the child reports on
  // `toParent` and waits for a byte on `toChild` before it exits.
  template <typename Body>
  pid_t forkAttached(Body child) {
    if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      detachLibraryState();  // leave the inherited mapping, attach anew
      const char report = child() ? 'y' : 'n';
      (void)!::write(toParent_[1], &report, 1);
      char done;
      (void)!::read(toChild_[0], &done, 1);
      ::_exit(0);
    }
    return pid;
  }
  char childReport() {
    char c = 0;
    (void)!::read(toParent_[0], &c, 1);
    return c;
  }
  void releaseChild(pid_t pid) {
    (void)!::write(toChild_[1], "x", 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {toParent_[0], toParent_[1], toChild_[0], toChild_[1]}) ::close(fd);
  }

  std::string name_, path_;
  int toParent_[2] = {-1, -1}, toChild_[2] = {-1, -1};
};

TEST_F(SharedInstanceTest, HandleOpenedInOneProcessIsTranslatedInAnother) {
  ::setenv("RORAVUZE_INSTANCE", name_.c_str(), 1);
  setCountry(81);
  detachLibraryState();
  ASSERT_EQ(DBKBDCLOSE(42), DEZID_ERR_HANDLE);  // attached and initialised

  const pid_t pid = forkAttached([] { return DBKBDOPEN(42, 0, 0, 932, 932) == DEZID_OK; });
  ASSERT_GT(pid, 0);
  ASSERT_EQ(childReport(), 'y');
  KeyRecord key = Key{0x1E, 'a', 0x1E}.record();
  EXPECT_EQ(DBKBDTRANSLATE(42, &key), DEZID_OK);
  EXPECT_EQ(DBKBDCLOSE(42), DEZID_OK);
  releaseChild(pid);

  struct stat st;
  ASSERT_EQ(::stat(("/dev/shm" + path_).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the instance is the user's alone";
}

TEST_F(SharedInstanceTest, StateStartsAfreshOnceNoProcessUsesIt) {
  ::setenv("RORAVUZE_INSTANCE", name_.c_str(), 1);
  detachLibraryState();
  ASSERT_EQ(DBKBDOPEN(5, 0, 0, 932, 932), DEZID_OK);
  detachLibraryState();  // the last user lets go
  EXPECT_EQ(DBKBDCLOSE(5), DEZID_ERR_HANDLE);
}

TEST_F(SharedInstanceTest, PrivateAndInvalidInstancesAreNotShared) {
  for (const char* instance : {"private", "bad/name", "", "a-name-that-is-longer-than-32-chars"}) {
    ::setenv("RORAVUZE_INSTANCE", instance, 1);
    detachLibraryState();
    ASSERT_EQ(DBKBDCLOSE(42), DEZID_ERR_HANDLE);
    const pid_t pid = forkAttached([] { return DBKBDOPEN(42, 0, 0, 932, 932) == DEZID_OK; });
    ASSERT_GT(pid, 0);
    ASSERT_EQ(childReport(), 'y');
    KeyRecord key = Key{0x1E}.record();
    EXPECT_EQ(DBKBDTRANSLATE(42, &key), DEZID_ERR_HANDLE) << "instance '" << instance << "'";
    releaseChild(pid);
  }
}

}  // namespace
}  // namespace roravuze::testing
