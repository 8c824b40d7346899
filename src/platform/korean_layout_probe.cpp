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

uint16_t optionOfDigit(uint8_t digit) {
  switch (digit) {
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

// The search through the file, fed one window at a time: the driver name,
// then "/k" after it, then the digit after that. A window is the bytes kept
// from the window before (a match that may straddle the two) followed by
// the bytes just read.
class OptionScan {
 public:
  // Scans data[0, size) from where the last window left off. Returns the
  // result once it is known, else 0, with keptFrom() the offset of the bytes
  // at the end of the window that the next one must start with.
  uint16_t scan(const uint8_t* data, size_t size) {
    from_ = 0;
    if (step_ == Step::Driver) {
      const size_t driver = findNoCase(data, size, 0, kDriverName, kDriverAnchor);
      if (driver == size) return keepFrom(size, kDriverName.size());
      step_ = Step::Option;
      from_ = driver + kDriverName.size();
    }
    if (step_ == Step::Option) {
      const size_t option = findNoCase(data, size, from_, kOption, kOptionAnchor);
      if (option == size) return keepFrom(size, kOption.size());
      step_ = Step::Digit;
      from_ = option + kOption.size();
    }
    if (from_ < size) return optionOfDigit(data[from_]);
    return 0;
  }
  // The bytes from this offset of the window on are kept for the next.
  size_t keptFrom() const { return from_; }

 private:
  enum class Step : uint8_t { Driver, Option, Digit };

  // Every start of a pattern of n bytes before size - (n - 1) has been
  // tried: the next window begins with the rest.
  uint16_t keepFrom(size_t size, size_t n) {
    const size_t tail = size < n - 1 ? size : n - 1;
    from_ = from_ > size - tail ? from_ : size - tail;
    return 0;
  }

  Step step_ = Step::Driver;
  size_t from_ = 0;
};

// The longest run of bytes a window keeps for the next: all of the driver
// name but one byte.
constexpr size_t kMaxKept = kDriverName.size() - 1;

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

uint16_t probeKoreanLayout() { return probeKoreanLayout(kProbeChunkSize); }

uint16_t probeKoreanLayout(size_t chunkSize) {
  if (chunkSize == 0) return PROBE_NONE;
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

  // One buffer of a fixed size whatever the file's: each read fills it
  // behind the bytes kept from the read before, until a read comes short at
  // the end of the file.
  void* buffer = nullptr;
  if (os2::DosAllocSeg(static_cast<uint32_t>(kMaxKept + chunkSize), &buffer, 0) != os2::NO_ERROR) {
    os2::DosClose(file);
    return PROBE_NONE;
  }
  auto* window = static_cast<uint8_t*>(buffer);
  OptionScan scan;
  size_t kept = 0;
  uint16_t result = 0;
  while (result == 0) {
    uint32_t got = 0;
    if (os2::DosRead(file, window + kept, static_cast<uint32_t>(chunkSize), &got) !=
        os2::NO_ERROR) {
      result = PROBE_NONE;
      break;
    }
    const size_t size = kept + got;
    result = scan.scan(window, size);
    if (result != 0 || got < chunkSize) break;
    kept = size - scan.keptFrom();
    std::memmove(window, window + scan.keptFrom(), kept);
  }
  os2::DosClose(file);
  os2::DosFreeSeg(buffer);
  return result == 0 ? PROBE_NONE : result;
}

}  // namespace roravuze
