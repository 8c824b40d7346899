// SPDX-License-Identifier: MIT
// Names on a drive stay below the drive's directory: no link on the way
// is followed, by the kernel's walk or by names one at a time, and the
// Korean probe reads no CONFIG.SYS that a link stands in for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/result_codes.h"
#include "boot_drive.h"
#include "platform/file_beneath.h"
#include "platform/korean_layout_probe.h"

namespace roravuze::testing {
namespace {

using host::BeneathWay;
using host::openBeneath;

class FileBeneathTest : public BootDriveTest {
 protected:
  void SetUp() override {
    BootDriveTest::SetUp();
    outside_ = driveDirectory().string() + "-outside";
    std::filesystem::create_directory(outside_);
    put(outside_ / "CONFIG.SYS", "DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /K3\r\n");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(outside_, ignored);
    BootDriveTest::TearDown();
  }
  static void put(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  // What an open of `relative` below the drive reads, or "(refused)".
  std::string read(const char* relative, BeneathWay way) const {
    const int fd = openBeneath(driveDirectory().c_str(), relative, way);
    if (fd < 0) return "(refused)";
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n < 0 ? "(unreadable)" : std::string(buffer, static_cast<size_t>(n));
  }

  std::filesystem::path outside_;
};

TEST_F(FileBeneathTest, NoLinkOnTheWayIsFollowedEitherWay) {
  const std::filesystem::path drive = driveDirectory();
  std::filesystem::create_directory(drive / "OS2");
  put(drive / "OS2" / "PLAIN.TXT", "plain");
  put(drive / "INSIDE.TXT", "inside");
  std::filesystem::create_symlink(outside_ / "CONFIG.SYS", drive / "OUT.LNK");
  std::filesystem::create_symlink(drive / "INSIDE.TXT", drive / "IN.LNK");
  std::filesystem::create_directory_symlink(outside_, drive / "OUTDIR");
  std::filesystem::create_directory_symlink(drive / "OS2", drive / "INDIR");
  struct Case {
    const char* relative;
    const char* read;
  };
  const Case cases[] = {
      {"INSIDE.TXT", "inside"},
      {"OS2/PLAIN.TXT", "plain"},
      {"OUT.LNK", "(refused)"},            // a file link leading out
      {"IN.LNK", "(refused)"},             // a file link that stays below
      {"OUTDIR/CONFIG.SYS", "(refused)"},  // a directory link leading out
      {"INDIR/PLAIN.TXT", "(refused)"},    // a directory link that stays below
      {"MISSING.TXT", "(refused)"},
      {"INSIDE.TXT/X", "(refused)"},  // a file is no directory
  };
  for (const BeneathWay way : {BeneathWay::Best, BeneathWay::ByComponents}) {
    for (const Case& c : cases)
      EXPECT_EQ(read(c.relative, way), c.read)
          << c.relative << (way == BeneathWay::Best ? " (best way)" : " (by components)");
  }
}

TEST_F(FileBeneathTest, TheProbeReadsNoConfigSysThatALinkStandsFor) {
  std::filesystem::create_symlink(outside_ / "CONFIG.SYS", configPath());
  EXPECT_EQ(probeKoreanLayout(), PROBE_NONE) << "a link out of the drive was followed";
  std::filesystem::remove(configPath());
  writeConfig("DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /K3\r\n");
  EXPECT_EQ(probeKoreanLayout(), 3);
}

}  // namespace
}  // namespace roravuze::testing
