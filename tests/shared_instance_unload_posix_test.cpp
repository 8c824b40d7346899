// SPDX-License-Identifier: MIT
// Unloading the shared library lets go of the shared instance it attached:
// load/unload cycles leave no descriptor and no mapping behind.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "filter/library_instance.h"
#include "library_fixture.h"
#include "shared_instance_name.h"

namespace roravuze::testing {
namespace {

int openDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* d = ::readdir(dir)) count += d->d_name[0] != '.';
    ::closedir(dir);
  }
  return count;
}

int mappings() {
  int count = 0;
  if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
    for (int c; (c = std::fgetc(maps)) != EOF;) count += c == '\n';
    std::fclose(maps);
  }
  return count;
}

using CloseCall = uint16_t (*)(uint16_t);

// One load of the shared library, a call that attaches the instance, and
// the unload; false when a step failed or the library stayed loaded.
bool loadCallUnload() {
  void* library = ::dlopen(RORAVUZE_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  const auto close = reinterpret_cast<CloseCall>(::dlsym(library, "DBKBDCLOSE"));
  const bool called = close != nullptr && close(1) == DEZID_ERR_HANDLE;
  if (::dlclose(library) != 0 || !called) return false;
  return ::dlopen(RORAVUZE_SHARED_LIBRARY, RTLD_NOW | RTLD_NOLOAD) == nullptr;
}

TEST_F(FilterTest, UnloadingTheLibraryDetachesTheSharedInstance) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string name = "unload-" + std::to_string(::getpid());
  ::setenv("RORAVUZE_INSTANCE", name.c_str(), 1);
  // This process keeps the instance attached, so that every load joins it
  // rather than starting one.
  detachLibraryState();
  ASSERT_EQ(DBKBDCLOSE(1), DEZID_ERR_HANDLE);
  ASSERT_TRUE(loadCallUnload());  // whatever a first load sets up once
  const int descriptors = openDescriptors();
  const int maps = mappings();
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(loadCallUnload()) << "cycle " << i;
  EXPECT_EQ(openDescriptors(), descriptors) << "descriptors leaked over 3,000 cycles";
  EXPECT_LE(mappings(), maps) << "mappings leaked over 3,000 cycles";
  // Each load's lock set up fork handlers; none may outlive its unload,
  // or this fork runs code that is gone.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  detachLibraryState();
  ::unlink(("/dev/shm/" + instanceFileName(::geteuid(), name)).c_str());
}

}  // namespace
}  // namespace roravuze::testing
