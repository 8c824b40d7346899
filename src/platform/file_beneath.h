// SPDX-License-Identifier: MIT
// Opening a file below a directory without following any link on the way,
// so that a name on a drive never reaches a file outside the drive.
#pragma once

#include <cstdint>

namespace roravuze::host {

// How the way down is checked: by the kernel in one call where it can
// (openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS), else component by
// component with O_NOFOLLOW; or by components always.
enum class BeneathWay : uint8_t { Best, ByComponents };

// Opens `relative` (names joined by '/', none empty, "." or "..") read-only
// below `directory`: a descriptor, or -1 when a link stands on the way, the
// file is missing or the system refuses. The directory itself is taken as
// given.
int openBeneath(const char* directory, const char* relative, BeneathWay way);

}  // namespace roravuze::host
