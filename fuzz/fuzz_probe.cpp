// SPDX-License-Identifier: MIT
// Fuzzer for the Korean layout probe: the input is the CONFIG.SYS of a
// Korean system's boot drive. DBKBDINIT and the probe must agree with a
// plain search written here: fold the whole file, find the driver name, then
// "/k" after it, then the digit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/result_codes.h"
#include "platform/korean_layout_probe.h"
#include "roravuze.h"

namespace {

std::filesystem::path g_drive;

void removeDrive() {
  std::error_code ignored;
  std::filesystem::remove_all(g_drive, ignored);
}

// The option digit after the first driver name, or 0 when there is none.
char expectedDigit(const uint8_t* data, size_t size) {
  std::string folded(reinterpret_cast<const char*>(data), size);
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const std::string driver = "OS2\\MDOS\\$VORHG2.SYS";
  const size_t at = folded.find(driver);
  if (at == std::string::npos) return 0;
  const size_t option = folded.find("/K", at + driver.size());
  if (option == std::string::npos || option + 2 >= size) return 0;
  return folded[option + 2];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-probe-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  g_drive = pattern;
  std::atexit(removeDrive);
  ::setenv("RORAVUZE_INSTANCE", "private", 1);
  ::setenv("RORAVUZE_COUNTRY", "82", 1);
  ::setenv("RORAVUZE_BOOT_DRIVE", "K", 1);
  ::setenv("RORAVUZE_DRIVE_K", g_drive.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path config = g_drive / "CONFIG.SYS";
  FILE* f = std::fopen(config.c_str(), "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();

  const char digit = expectedDigit(data, size);
  uint16_t type = 0xBEEF;
  const uint16_t r = DBKBDINIT(1, 0x31, 0x3031, &type);
  if (r != DEZID_OK || type != (digit == '3' ? 11 : 10)) {
    std::fprintf(stderr, "fuzz_probe: DBKBDINIT gave %#x, type %u; the digit is '%c'\n", r, type,
                 digit ? digit : '-');
    std::abort();
  }
  uint16_t expected = roravuze::PROBE_NONE;
  switch (digit) {
    case '0':
      expected = 4;
      break;
    case '1':
      expected = 1;
      break;
    case '2':
      expected = 2;
      break;
    case '3':
      expected = 3;
      break;
    default:
      break;
  }
  // In the probe's own chunks and in chunks small enough that every match
  // straddles some of them.
  for (const size_t chunk : {roravuze::kProbeChunkSize, size_t{1}, size_t{7}, size_t{20}}) {
    const uint16_t probed = roravuze::probeKoreanLayout(chunk);
    if (probed != expected) {
      std::fprintf(stderr, "fuzz_probe: the probe in chunks of %zu gave %u, expected %u\n", chunk,
                   probed, expected);
      std::abort();
    }
  }
  return 0;
}
