// SPDX-License-Identifier: MIT
// The options that name one handle's keyboard types and code pages, for the
// subcommands that open a handle of their own.
#pragma once

#include <getopt.h>

#include <cstdint>
#include <string>
#include <vector>

#include "session_script.h"
#include "system_options.h"

namespace roravuze::tool {

struct HandleOptions {
  uint16_t dstType = 0, srcType = 0, srcCp = 0, dstCp = 0;
  bool dstCpGiven = false;
};

// getopt_long support: the short letters and long entries of --src-type,
// --dst-type, --src-cp and --dst-cp, to be merged into a subcommand's own.
inline constexpr const char* kHandleShortOptions = "s:t:";
std::vector<option> withHandleOptions(std::vector<option> own);
OptionUse handleHandleOption(int code, const char* arg, HandleOptions& options, std::string& error);

// After parsing: a destination code page not given is the source's, which
// then must not be the system's (0). False with a message in `error`.
bool completeHandleOptions(HandleOptions& options, std::string& error);

// The open call for the options on `handle`.
Call openCall(const HandleOptions& options, uint16_t handle);

}  // namespace roravuze::tool
