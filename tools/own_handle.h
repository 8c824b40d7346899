// SPDX-License-Identifier: MIT
// The handle a subcommand opens for itself from the handle options, and
// its closing.
#pragma once

#include <string>

#include "present/handle_options.h"
#include "session_script.h"

namespace roravuze::tool {

// Opens the handle for a subcommand: refuses a handle value that is open
// already (a shared instance's handle belongs to whoever opened it), and
// names the argument the library refused. False with a message in `error`.
bool openOwnHandle(const HandleOptions& options, std::string& error);

// Closes the handle the subcommand opened.
void closeOwnHandle(const HandleOptions& options);

// The open call for the options.
Call openCall(const HandleOptions& options);

}  // namespace roravuze::tool
