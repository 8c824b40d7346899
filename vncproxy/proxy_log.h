// SPDX-License-Identifier: MIT
// The proxy's log: one line a call on standard error.
#pragma once

#include <string_view>

namespace roravuze::vncproxy {

void logLine(std::string_view line);

}  // namespace roravuze::vncproxy
