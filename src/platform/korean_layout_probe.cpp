// SPDX-License-Identifier: MIT
// The Korean layout probe: reads the boot drive's CONFIG.SYS and finds the driver's "/k" option.
#include "platform/korean_layout_probe.h"

#include <cstring>
#include <string_view>

#include "base/result_codes.h"
#include "platform/os2_services.h"

namespace roravuze {
namespace {

constexpr std::string_view kDriverName = "OS2\\MDOS\\$vorhg2.sys";
constexpr std::string_view kOption = "/k";
static_assert(kDriverName.size() == 20 && kOption.size() == 2);

// The scan looks for a byte of the pattern that has no case, then checks the whole pattern
// around it. The driver name's '$' is rare in a configuration file (unlike 'O' or '\'), so few
// candidates reach the full comparison.
constexpr size_t kDriverAnchor = kDriverName.find('$');
constexpr size_t kOptionAnchor = 0;
static_assert(kDriverAnchor == 9 && kOption[kOptionAnchor] == '/');

constexpr uint8_t fold(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - ('a' - 'A')) : c;
}

// The offset of the first case-insensitive occurrence of `pattern` wholly inside
// data[from, size), or size when there is none. `anchor` indexes a byte of the pattern that is
// not a letter, so that it matches itself only.
size_t findNoCase(const uint8_t* data, size_t size, size_t from, std::string_view pattern,
                  size_t anchor) {
  const auto anchorByte = static_cast<uint8_t>(pattern[anchor]);
  if (size < pattern.size() || from > size - pattern.size()) return size;
  // Candidates put the anchor byte at data[from + anchor, last + anchor].
  const size_t last = size - pattern.size();
  const uint8_t* p = data + from + anchor;
  const uint8_t* const end = data + last + anchor + 1;
  while (p < end) {
    p = static_cast<const uint8_t*>(std::memchr(p, anchorByte, static_cast<size_t>(end - p)));
    if (p == nullptr) break;
    const uint8_t* start = p - anchor;
    if (compareNoCase(start, pattern.data(), static_cast<ptrdiff_t>(pattern.size())) == 0)
      return static_cast<size_t>(start - data);
    ++p;
  }
  return size;
}

uint16_t optionIn(const uint8_t* data, size_t size) {
  const size_t driver = findNoCase(data, size, 0, kDriverName, kDriverAnchor);
  if (driver == size) return PROBE_NONE;
  const size_t option = findNoCase(data, size, driver + kDriverName.size(), kOption, kOptionAnchor);
  // "/k" as the file's last two bytes has no digit.
  const size_t digit = option + kOption.size();
  if (option == size || digit >= size) return PROBE_NONE;
  switch (data[digit]) {
    case '0':
      return 4;
    case '1':
      return 1;
    case '2':
      return 2;
    case '3':
      return 3;
    default:
      return PROBE_NONE;
  }
}

}  // namespace

int compareNoCase(const void* a, const void* b, ptrdiff_t n) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (ptrdiff_t i = 0; i < n; ++i) {
    const int d = fold(x[i]) - fold(y[i]);
    if (d != 0) return d;
  }
  return 0;
}

uint16_t probeKoreanLayout() {
  const uint8_t* infoSeg = nullptr;
  if (os2::DosGetInfoSeg(&infoSeg) != os2::NO_ERROR || infoSeg == nullptr) return PROBE_NONE;
  const uint8_t drive = infoSeg[os2::kInfoSegBootDrive];  // 1 is A:
  if (drive < 1 || drive > 26) return PROBE_NONE;
  char path[] = "X:\\CONFIG.SYS";
  static_assert(sizeof path == 13 + 1);
  path[0] = static_cast<char>(0x40 + drive);

  os2::HFILE file = 0;
  uint16_t action = 0;
  if (os2::DosOpen(path, &file, &action, 0, 0, os2::OPEN_ACTION_OPEN_IF_EXISTS,
                   os2::OPEN_ACCESS_READONLY_DENYWRITE) != os2::NO_ERROR)
    return PROBE_NONE;

  // The whole file goes into one buffer, whatever its size.
  uint32_t size = 0;
  uint32_t position = 0;
  void* buffer = nullptr;
  uint32_t got = 0;
  bool read = os2::DosChgFilePtr(file, 0, os2::FILE_END, &size) == os2::NO_ERROR &&
              os2::DosAllocSeg(size, &buffer, 0) == os2::NO_ERROR;
  read = read && os2::DosChgFilePtr(file, 0, os2::FILE_BEGIN, &position) == os2::NO_ERROR &&
         position == 0 && os2::DosRead(file, buffer, size, &got) == os2::NO_ERROR;
  os2::DosClose(file);

  // A file that shrank while it was read is scanned as far as it was read.
  const uint16_t result = read ? optionIn(static_cast<const uint8_t*>(buffer), got) : PROBE_NONE;
  if (buffer != nullptr) os2::DosFreeSeg(buffer);
  return result;
}

}  // namespace roravuze
