// SPDX-License-Identifier: MIT
// The Korean layout probe on real CONFIG.SYS files, and its case-folding comparison.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "base/result_codes.h"
#include "boot_drive.h"
#include "platform/korean_layout_probe.h"

namespace roravuze {
namespace {

using ProbeTest = testing::BootDriveTest;

TEST(CompareNoCaseTest, FoldsAsciiLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    ptrdiff_t n;
    int expected;
  };
  const Case cases[] = {
      {"abc", "ABC", 3, 0},
      {"os2\\mdos", "OS2\\MDOS", 8, 0},
      {"abc", "ABD", 3, 'C' - 'D'},
      {"abD", "ABc", 3, 'D' - 'C'},
      {"Za", "aZ", 2, 'Z' - 'A'},  // folded bytes are subtracted
      {"xa", "xb", 1, 0},          // only n bytes count
      {"a", "b", 0, 0},
      {"a", "b", -1, 0},
      {"{", "[", 1, 0x20},  // the neighbours of the letters are not folded
      {"`", "@", 1, 0x20},
      {"|", "\\", 1, 0x20},
      {"\xE1", "\xC1", 1, 0x20},  // nor are bytes above ASCII
      {"\xFF", "", 1, 255},       // bytes count as 0-255
      {"", "\xFF", 1, -255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compareNoCase(c.a, c.b, c.n), c.expected) << c.a << " / " << c.b << " / " << c.n;
}

TEST_F(ProbeTest, ReadsTheDriverOption) {
  struct Case {
    const char* config;
    uint16_t expected;
  };
  const Case cases[] = {
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /K3\r\n", 3},
      {"device=c:\\os2\\mdos\\$vorhg2.sys /k0\r\n", 4},
      {"DEVICE=C:\\Os2\\mDos\\$VorHg2.Sys /k1\r\n", 1},
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /k2", 2},
      {"OS2\\MDOS\\$vorhg2.sys/k3", 3},  // at the very start, option right after
      // Only the first option after the driver counts.
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /K2 /k3\r\n", 2},
      // The option is searched for past the driver's line, to the end of the file.
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /X\r\nREM /k1\r\n", 1},
      // '$' and '/' elsewhere in the file are no match.
      {"$\r\nSET PROMPT=$i[$p]\r\nSET DPATH=C:/OS2\r\nDEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /K3\r\n",
       3},
      {"REM /k2\r\nDEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS\r\n", PROBE_NONE},
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /k9\r\n", PROBE_NONE},
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /kx\r\n", PROBE_NONE},
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /K", PROBE_NONE},  // no digit in the file
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SY", PROBE_NONE},      // the name runs past the end
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG3.SYS /K3\r\n", PROBE_NONE},
      {"DEVICE=C:\\OS2|MDOS|$VORHG2.SYS /K3\r\n", PROBE_NONE},  // '|' is not a folded '\'
      {"REM /K3\r\n", PROBE_NONE},
      {"", PROBE_NONE},
  };
  for (const Case& c : cases) {
    writeConfig(c.config);
    EXPECT_EQ(probeKoreanLayout(), c.expected) << c.config;
  }
}

TEST_F(ProbeTest, ReadsAFileLargerThan64KiBWhole) {
  std::string config;
  while (config.size() < 0x10000 + 100)
    config += "REM padding line with $ and / characters, and os2\\mdos\\ too\r\n";
  config += "DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /K3\r\n";
  writeConfig(config);
  EXPECT_EQ(probeKoreanLayout(), 3);
}

TEST_F(ProbeTest, AnyChunkSizeGivesTheResultOfTheWholeFile) {
  // The driver name, the option and its digit at every offset from a chunk
  // boundary, for chunks shorter and longer than what they must match.
  struct Case {
    const char* text;
    uint16_t expected;
  };
  const Case cases[] = {
      {"OS2\\MDOS\\$VORHG2.SYS /K3\r\n", 3},
      {"OS2\\MDOS\\$VORHG2.SYS/k0", 4},
      {"OS2\\MDOS\\$VORHG2.SYS /K", PROBE_NONE},
      {"OS2\\MDOS\\$VORHG2.SY /K3 OS2\\MDOS\\$vorhg2.sys /k2 /k1", 2},
      {"/k1 OS2\\MDOS\\$VORHG2.SYS /X\r\n/", PROBE_NONE},
      {"OS2\\MDOS\\$$VORHG2.SYS OS2\\MDOS\\$VORHG2.SYS //K1", 1},
  };
  for (const Case& c : cases) {
    for (size_t pad = 0; pad < 24; ++pad) {
      writeConfig(std::string(pad, '$') + c.text);
      for (size_t chunk : {1, 2, 3, 5, 7, 19, 20, 21, 22, 23, 40, 4096}) {
        ASSERT_EQ(probeKoreanLayout(chunk), c.expected)
            << c.text << " after " << pad << " bytes, chunks of " << chunk;
      }
    }
  }
}

TEST_F(ProbeTest, WithoutAFileGivesNone) {
  EXPECT_EQ(probeKoreanLayout(), PROBE_NONE);
  ::unsetenv("RORAVUZE_DRIVE_D");  // a boot drive without a directory
  EXPECT_EQ(probeKoreanLayout(), PROBE_NONE);
}

TEST_F(ProbeTest, ReadsTheFileAfreshOnEveryCall) {
  writeConfig("DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /K3\r\n");
  EXPECT_EQ(probeKoreanLayout(), 3);
  writeConfig("DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /K1\r\n");
  EXPECT_EQ(probeKoreanLayout(), 1);
  removeConfig();
  EXPECT_EQ(probeKoreanLayout(), PROBE_NONE);
}

TEST_F(ProbeTest, ReadsTheBootDrive) {
  // The fixture's boot drive D, and drives A, C and Z with options of their own.
  writeConfig("DEVICE=D:\\OS2\\MDOS\\$VORHG2.SYS /K3\r\n");
  for (const auto& [letter, option] : {std::pair{'A', '2'}, {'C', '1'}, {'Z', '0'}}) {
    const auto dir = driveDirectory() / std::string(1, letter);
    std::filesystem::create_directory(dir);
    std::ofstream out(dir / "CONFIG.SYS", std::ios::binary);
    out << "DEVICE=" << letter << ":\\OS2\\MDOS\\$VORHG2.SYS /K" << option << "\r\n";
    ::setenv(("RORAVUZE_DRIVE_" + std::string(1, letter)).c_str(), dir.string().c_str(), 1);
  }
  const std::pair<const char*, uint16_t> cases[] = {
      {"D", 3}, {"A", 2}, {"C", 1}, {"Z", 4}, {"z", 4},
  };
  for (const auto& [bootDrive, expected] : cases) {
    ::setenv("RORAVUZE_BOOT_DRIVE", bootDrive, 1);
    EXPECT_EQ(probeKoreanLayout(), expected) << bootDrive;
  }
  // Anything but one letter is the host's own boot drive: C: on POSIX.
  ::unsetenv("RORAVUZE_BOOT_DRIVE");
  const uint16_t byDefault = probeKoreanLayout();
#ifndef _WIN32
  EXPECT_EQ(byDefault, 1);
#endif
  for (const char* invalid : {"[", "@", "ZZ", ""}) {
    ::setenv("RORAVUZE_BOOT_DRIVE", invalid, 1);
    EXPECT_EQ(probeKoreanLayout(), byDefault) << "'" << invalid << "'";
  }
}

}  // namespace
}  // namespace roravuze
