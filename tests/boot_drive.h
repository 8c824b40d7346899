// SPDX-License-Identifier: MIT
// A fixture whose boot drive is a fresh temporary directory, for tests that read CONFIG.SYS.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "library_fixture.h"

namespace roravuze::testing {

class BootDriveTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "roravuze-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    drive_ = pattern;
    // A drive other than the default C:, so that a test sees the boot drive is the one read.
    ::setenv("RORAVUZE_BOOT_DRIVE", "D", 1);
    ::setenv("RORAVUZE_DRIVE_D", drive_.string().c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(drive_, ignored);
    FilterTest::TearDown();
  }

  // Replaces the boot drive's CONFIG.SYS with exactly these bytes.
  void writeConfig(std::string_view text) const {
    std::ofstream out(configPath(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    ASSERT_TRUE(out.good());
  }
  void removeConfig() const { std::filesystem::remove(configPath()); }
  std::filesystem::path configPath() const { return drive_ / "CONFIG.SYS"; }
  const std::filesystem::path& driveDirectory() const { return drive_; }

 private:
  std::filesystem::path drive_;
};

}  // namespace roravuze::testing
