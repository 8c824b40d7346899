// SPDX-License-Identifier: MIT
// The handle a subcommand opens for itself.
#include "own_handle.h"

#include "call_runner.h"
#include "introspect.h"
#include "present/result_names.h"

namespace roravuze::tool {

Call openCall(const HandleOptions& options) {
  Call open;
  open.kind = CallKind::Open;
  open.handle = options.handle;
  open.args[0] = options.dstType;
  open.args[1] = options.srcType;
  open.args[2] = options.srcCp;
  open.args[3] = options.dstCp;
  return open;
}

bool openOwnHandle(const HandleOptions& options, std::string& error) {
  if (options.handle != DEZID_FREE_HANDLE && isHandleOpen(options.handle)) {
    error = "handle " + std::to_string(options.handle) +
            " is open already, and belongs to whoever opened it: choose a free one with --handle";
    return false;
  }
  const Call open = openCall(options);
  const uint16_t result = perform(open).result;
  if (result == DEZID_OK || result == DEZID_LAYOUTS_DIFFER) return true;
  const std::string why = result == DEZID_ERR_PARAMETER
                              ? refusedOpenArgument(open.handle, open.args, true)
                          : result == DEZID_ERR_NO_SLOT
                              ? "all " + std::to_string(kHandleCount) + " handle entries are in use"
                              : "";
  error = formatCall(open) + " gave " + resultName(result) + (why.empty() ? "" : ": " + why);
  return false;
}

void closeOwnHandle(const HandleOptions& options) { DBKBDCLOSE(options.handle); }

}  // namespace roravuze::tool
