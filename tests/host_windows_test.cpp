// SPDX-License-Identifier: MIT
// The Windows host's own answers: the user's locale, the OEM code page, the
// system drive, and files on real and on mapped drives.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "library_fixture.h"
#include "platform/host.h"
#include "translate/source_code_page.h"

namespace roravuze::testing {
namespace {

using WindowsHostTest = FilterTest;

// What the filter is told under a locale: the country as the filter numbers
// it, and the locale's OEM code page, 936 given as 1381.
struct LocaleAnswer {
  std::wstring_view locale;
  uint16_t country;
  uint16_t codePage;
  uint16_t resolved;  // a source code page of 0 becomes this
};
constexpr LocaleAnswer kLocales[] = {
    {L"ja-JP", 81, 932, 932}, {L"ko-KR", 82, 949, 949}, {L"zh-CN", 86, 1381, 1381},
    {L"zh-TW", 88, 950, 950}, {L"en-US", 1, 437, 437},  {L"de-DE", 49, 850, 437},
};

const LocaleAnswer* answerOf(const wchar_t* locale) {
  for (const LocaleAnswer& a : kLocales)
    if (a.locale == locale) return &a;
  return nullptr;
}

std::string narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text < 128 ? *text : '?');
  return out;
}

// Under Wine the user's and the system's locale are both the one of LANG and
// LC_ALL; tests/CMakeLists.txt runs this test under each locale above.
TEST_F(WindowsHostTest, AnswersFromTheLocale) {
  wchar_t user[LOCALE_NAME_MAX_LENGTH], system[LOCALE_NAME_MAX_LENGTH];
  ASSERT_GT(::GetUserDefaultLocaleName(user, LOCALE_NAME_MAX_LENGTH), 0);
  ASSERT_GT(::GetSystemDefaultLocaleName(system, LOCALE_NAME_MAX_LENGTH), 0);
  const LocaleAnswer* country = answerOf(user);
  const LocaleAnswer* codePage = answerOf(system);
  if (country == nullptr || codePage == nullptr)
    GTEST_SKIP() << "no expectation for the locales " << narrow(user) << " and " << narrow(system);

  DBKBDCLOSE(1);  // initialises, asking for the country
  EXPECT_EQ(libraryState().countryCode, country->country) << narrow(user);
  uint16_t pages[10] = {};
  ASSERT_EQ(host::codePages(pages, 10), 2u);
  EXPECT_EQ(pages[0], codePage->codePage) << narrow(system);
  EXPECT_EQ(pages[1], codePage->codePage) << narrow(system);
  EXPECT_EQ(resolveSourceCodePage(), codePage->resolved);

  // Settings answer first.
  setCountry(82);
  setCodePages("850,949");
  EXPECT_EQ(host::countryCode(), 82);
  ASSERT_EQ(host::codePages(pages, 10), 2u);
  EXPECT_EQ(pages[1], 949);
}

TEST_F(WindowsHostTest, BootDriveIsTheSystemDrive) {
  const char* systemDrive = std::getenv("SystemDrive");
  ASSERT_NE(systemDrive, nullptr);
  EXPECT_EQ(host::bootDrive(), systemDrive[0] & ~0x20);
  ::setenv("RORAVUZE_BOOT_DRIVE", "e", 1);
  EXPECT_EQ(host::bootDrive(), 'E');
}

class WindowsFileTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    char temp[MAX_PATH];
    const DWORD length = ::GetTempPathA(MAX_PATH, temp);
    ASSERT_GT(length, 3u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    if (temp[1] != ':') GTEST_SKIP() << "the temporary directory is not on a drive";
    std::string pattern = std::string{temp} + "roravuze-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    write(dir_ / "CONFIG.SYS", "real drive");
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    FilterTest::TearDown();
  }

  static void write(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    ASSERT_TRUE(out.good());
  }
  // The whole file at `path` through the host, or "(not opened)".
  static std::string contents(const std::string& path) {
    host::NativeFile file;
    if (!host::openFile(path.c_str(), &file)) return "(not opened)";
    std::string text(64, '\0');
    size_t got = 0;
    EXPECT_TRUE(host::readFile(file, text.data(), text.size(), &got));
    host::closeFile(file);
    text.resize(got);
    return text;
  }
  // The file's path in the form "X:\NAME".
  std::string os2Path(std::string_view name) const {
    return dir_.string() + "\\" + std::string{name};
  }

  std::filesystem::path dir_;
};

TEST_F(WindowsFileTest, ReadsRealDrivesAndMappedDrives) {
  EXPECT_EQ(contents(os2Path("CONFIG.SYS")), "real drive");
  // With a directory for the drive, the same name lies below that directory.
  const char letter = os2Path("")[0];
  std::filesystem::create_directories(dir_ / "mapped" / dir_.relative_path());
  write(dir_ / "mapped" / dir_.relative_path() / "CONFIG.SYS", "mapped drive");
  const std::string variable = std::string{"RORAVUZE_DRIVE_"} + letter;
  ::setenv(variable.c_str(), (dir_ / "mapped").string().c_str(), 1);
  EXPECT_EQ(contents(os2Path("CONFIG.SYS")), "mapped drive");
  ::unsetenv(variable.c_str());
  EXPECT_EQ(contents(os2Path("CONFIG.SYS")), "real drive");
}

TEST_F(WindowsFileTest, OnlyFilesBelowTheDriveAreRead) {
  std::filesystem::create_directory(dir_ / "sub");
  const std::string letter = os2Path("").substr(0, 1);
  for (const std::string& path : {
           os2Path("sub\\..\\CONFIG.SYS"),  // a ".." component
           os2Path(".\\CONFIG.SYS"),        // a "." component
           os2Path("sub\\\\CONFIG.SYS"),    // an empty component
           os2Path("sub"),                  // a directory
           os2Path("ABSENT.SYS"),
           letter + ":\\NUL",  // a device, not a file
           letter + ":CONFIG.SYS",
           std::string{"1:\\CONFIG.SYS"},
       }) {
    host::NativeFile file;
    EXPECT_FALSE(host::openFile(path.c_str(), &file)) << path;
  }
}

TEST_F(WindowsFileTest, AFileOpenForWritingIsNotRead) {
  const std::string path = (dir_ / "CONFIG.SYS").string();
  const HANDLE writer =
      ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(contents(os2Path("CONFIG.SYS")), "(not opened)");
  ::CloseHandle(writer);
  const HANDLE reader = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(contents(os2Path("CONFIG.SYS")), "real drive") << "other readers are welcome";
  ::CloseHandle(reader);
}

}  // namespace
}  // namespace roravuze::testing
