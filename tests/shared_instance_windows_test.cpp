// SPDX-License-Identifier: MIT
// One library state shared by the processes of a named instance on Windows,
// a file mapping of the user's alone, and private states that stay in their
// process.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "filter/library_instance.h"
#include "library_fixture.h"
#include "platform/shared_instance_header.h"

namespace roravuze::testing {
namespace {

std::string sidText(void* sid) {
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(static_cast<PSID>(sid), &text)) return "(no SID)";
  std::string result{text};
  ::LocalFree(text);
  return result;
}

std::string userSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length));
  ::CloseHandle(token);
  return sidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

// A process running the instance child: it opens a handle through the DLL,
// reports on its stdout, and ends when its stdin is closed.
class Child {
 public:
  explicit Child(uint16_t handle) {
    char exe[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string command{exe, length};
    command.erase(command.find_last_of('\\') + 1);
    command = "\"" + command + RORAVUZE_INSTANCE_CHILD "\" " + std::to_string(handle);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!::CreatePipe(&childIn, &toChild_, &inherit, 0) ||
        !::CreatePipe(&fromChild_, &childOut, &inherit, 0))
      return;
    ::SetHandleInformation(toChild_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(fromChild_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    started_ = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &process_) != 0;
    ::CloseHandle(childIn);
    ::CloseHandle(childOut);
  }
  ~Child() {
    if (toChild_) ::CloseHandle(toChild_);
    if (fromChild_) ::CloseHandle(fromChild_);
    if (started_) {
      ::WaitForSingleObject(process_.hProcess, INFINITE);
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
    }
  }

  // 'y' when the child opened its handle, 'n' when not, 0 when it died.
  char report() {
    char c = 0;
    DWORD got = 0;
    if (!started_ || !::ReadFile(fromChild_, &c, 1, &got, nullptr) || got != 1) return 0;
    return c;
  }
  // Lets the child end; true when it ended well.
  bool finish() {
    ::CloseHandle(toChild_);
    toChild_ = nullptr;
    DWORD code = 1;
    return started_ && ::WaitForSingleObject(process_.hProcess, 30000) == WAIT_OBJECT_0 &&
           ::GetExitCodeProcess(process_.hProcess, &code) && code == 0;
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_{};
  HANDLE toChild_ = nullptr, fromChild_ = nullptr;
};

class SharedInstanceTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    static int count = 0;  // a fresh instance for every test
    name_ = "test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count);
    char place[512];
    EXPECT_EQ(host::sharedMemoryPlace(name_.c_str(), libraryStateLayout(), place, sizeof place),
              host::SharedMemoryStatus::kPlaceKnown);
    mappingName_ = place;
    EXPECT_EQ(mappingName_, "Local\\roravuze-v" + std::to_string(libraryStateLayout()) + "-" +
                                userSid() + "-" + name_);
  }

  std::string name_, mappingName_;
};

TEST_F(SharedInstanceTest, HandleOpenedInOneProcessIsTranslatedInAnother) {
  ::setenv("RORAVUZE_INSTANCE", name_.c_str(), 1);
  setCountry(81);
  detachLibraryState();
  ASSERT_EQ(DBKBDCLOSE(42), DEZID_ERR_HANDLE);  // attached and initialised

  Child child(42);
  ASSERT_EQ(child.report(), 'y');
  KeyRecord key = Key{0x1E, 'a', 0x1E}.record();
  EXPECT_EQ(DBKBDTRANSLATE(42, &key), DEZID_OK);
  EXPECT_EQ(DBKBDCLOSE(42), DEZID_OK);
  EXPECT_TRUE(child.finish());

  // The mapping is the user's: owned by the user, and the user alone may use it.
  const HANDLE mapping = ::OpenFileMappingA(READ_CONTROL, FALSE, mappingName_.c_str());
  ASSERT_NE(mapping, nullptr) << mappingName_;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD rc = ::GetSecurityInfo(mapping, SE_KERNEL_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                     nullptr, &dacl, nullptr, &descriptor);
  ::CloseHandle(mapping);
  ASSERT_EQ(rc, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(sidText(owner), userSid());
  ASSERT_NE(dacl, nullptr) << "a null DACL lets everybody in";
  EXPECT_EQ(dacl->AceCount, 1);
  ACCESS_ALLOWED_ACE* ace = nullptr;
  if (::GetAce(dacl, 0, reinterpret_cast<void**>(&ace))) {
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(sidText(&ace->SidStart), userSid());
  } else {
    ADD_FAILURE() << "no entry in the DACL";
  }
  ::LocalFree(descriptor);
}

TEST_F(SharedInstanceTest, StateStartsAfreshOnceNoProcessUsesIt) {
  ::setenv("RORAVUZE_INSTANCE", name_.c_str(), 1);
  {
    Child child(5);  // another process opens a handle and ends
    ASSERT_EQ(child.report(), 'y');
    ASSERT_TRUE(child.finish());
  }
  detachLibraryState();
  ASSERT_EQ(DBKBDCLOSE(5), DEZID_ERR_HANDLE);
  ASSERT_EQ(DBKBDOPEN(5, 0, 0, 932, 932), DEZID_OK);
  detachLibraryState();  // the last user lets go
  EXPECT_EQ(DBKBDCLOSE(5), DEZID_ERR_HANDLE);
}

TEST_F(SharedInstanceTest, PrivateAndInvalidInstancesAreNotShared) {
  for (const char* instance : {"private", "bad/name", "a-name-that-is-longer-than-32-chars"}) {
    ::setenv("RORAVUZE_INSTANCE", instance, 1);
    detachLibraryState();
    ASSERT_EQ(DBKBDCLOSE(42), DEZID_ERR_HANDLE);
    Child child(42);
    ASSERT_EQ(child.report(), 'y');
    KeyRecord key = Key{0x1E}.record();
    EXPECT_EQ(DBKBDTRANSLATE(42, &key), DEZID_ERR_HANDLE) << "instance '" << instance << "'";
    EXPECT_TRUE(child.finish());
  }
}

TEST_F(SharedInstanceTest, AMappingMadeBySomebodyElseIsNotUsed) {
  // The name taken first, under another owner and open to everybody.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
      "O:BAD:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const HANDLE squatter = ::CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0,
                                               sizeof(LibraryState), mappingName_.c_str());
  ::LocalFree(descriptor);
  if (squatter == nullptr) GTEST_SKIP() << "this account cannot make an object for another owner";
  auto* squatted = static_cast<const LibraryState*>(
      ::MapViewOfFile(squatter, FILE_MAP_READ, 0, 0, sizeof(LibraryState)));
  ASSERT_NE(squatted, nullptr);

  ::setenv("RORAVUZE_INSTANCE", name_.c_str(), 1);
  detachLibraryState();
  ASSERT_EQ(DBKBDOPEN(7, 0, 0, 932, 932), DEZID_OK);
  EXPECT_NE(&libraryState(), squatted);
  EXPECT_EQ(squatted->initialized, 0) << "the library worked on the other owner's mapping";
  EXPECT_EQ(squatted->slotOfHandle[7], 0);
  detachLibraryState();
  ::UnmapViewOfFile(squatted);
  ::CloseHandle(squatter);
}

TEST_F(SharedInstanceTest, AMappingOfAnotherLayoutIsNotUsed) {
  // A process of another build has the name, with a header of another
  // version (or size): this build keeps to a private state.
  const size_t length = sizeof(host::SharedInstanceHeader) + sizeof(LibraryState);
  for (const bool otherVersion : {true, false}) {
    SCOPED_TRACE(otherVersion ? "other version" : "other size");
    // Made as a build of this user's would make it: owned by the user, open to the user alone.
    const std::string sddl = "O:" + userSid() + "D:P(A;;GA;;;" + userSid() + ")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
        sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const HANDLE foreign =
        ::CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0,
                             static_cast<DWORD>(length), mappingName_.c_str());
    ::LocalFree(descriptor);
    ASSERT_NE(foreign, nullptr);
    void* view = ::MapViewOfFile(foreign, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, length);
    ASSERT_NE(view, nullptr);
    host::writeSharedInstanceHeader(view, libraryStateLayout() + (otherVersion ? 1 : 0),
                                    sizeof(LibraryState) - (otherVersion ? 0 : 64));

    ::setenv("RORAVUZE_INSTANCE", name_.c_str(), 1);
    detachLibraryState();
    ASSERT_EQ(DBKBDOPEN(7, 0, 0, 932, 932), DEZID_OK);
    EXPECT_EQ(instanceStatus(), host::SharedMemoryStatus::kForeignLayout);
    const auto* bytes =
        static_cast<const unsigned char*>(view) + sizeof(host::SharedInstanceHeader);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(LibraryState), [](unsigned char b) {
      return b == 0;
    })) << "the library worked on a foreign layout";
    detachLibraryState();
    ::UnmapViewOfFile(view);
    ::CloseHandle(foreign);
  }
}

TEST(DllUnloadTest, UnloadingTheDllReleasesTheInstance) {
  // 3,000 loads, a call that attaches a shared instance nobody else has,
  // and unloads: each unload leaves nothing that keeps the instance, and no
  // handle, behind.
  const std::string name = "unload-" + std::to_string(::GetCurrentProcessId());
  char place[512];
  ASSERT_EQ(host::sharedMemoryPlace(name.c_str(), libraryStateLayout(), place, sizeof place),
            host::SharedMemoryStatus::kPlaceKnown);
  ::setenv("RORAVUZE_INSTANCE", name.c_str(), 1);  // seen by the DLL's C library too
  auto instanceExists = [&] {
    const HANDLE mapping = ::OpenFileMappingA(FILE_MAP_READ, FALSE, place);
    if (mapping != nullptr) ::CloseHandle(mapping);
    return mapping != nullptr;
  };
  using CloseFn = uint16_t (*)(uint16_t);
  int attached = 0, kept = 0;
  auto cycle = [&] {
    const HMODULE dll = ::LoadLibraryA("RORAVUZE.DLL");
    if (dll == nullptr) return false;
    const auto close =
        reinterpret_cast<CloseFn>(reinterpret_cast<void*>(::GetProcAddress(dll, "DBKBDCLOSE")));
    const bool called = close != nullptr && close(1) == DEZID_ERR_HANDLE;
    attached += instanceExists();
    const bool freed = ::FreeLibrary(dll) != 0;
    kept += instanceExists();
    return freed && called;
  };
  ASSERT_TRUE(cycle());  // whatever a first load sets up once
  DWORD before = 0, after = 0;
  ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &before));
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(cycle()) << "cycle " << i;
  ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &after));
  EXPECT_EQ(attached, 3001) << "the call did not attach the shared instance";
  EXPECT_EQ(kept, 0) << "unloads that left the instance attached";
  EXPECT_LE(after, before + 2) << "handles leaked over 3,000 load/unload cycles";
  ::unsetenv("RORAVUZE_INSTANCE");
}

}  // namespace
}  // namespace roravuze::testing
