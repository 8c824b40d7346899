// SPDX-License-Identifier: MIT
// Parsing of the options that name one handle.
#include "handle_options.h"

#include <iterator>

#include "cli_support.h"

namespace roravuze::tool {
namespace {

// Long-only option codes, clear of the subcommands' own.
enum : int { kSrcCp = 0x200, kDstCp };

}  // namespace

std::vector<option> withHandleOptions(std::vector<option> own) {
  const option handle[] = {
      {"src-type", required_argument, nullptr, 's'},
      {"dst-type", required_argument, nullptr, 't'},
      {"src-cp", required_argument, nullptr, kSrcCp},
      {"dst-cp", required_argument, nullptr, kDstCp},
  };
  own.insert(own.begin(), std::begin(handle), std::end(handle));
  return own;
}

OptionUse handleHandleOption(int code, const char* arg, HandleOptions& options,
                             std::string& error) {
  bool ok = true;
  switch (code) {
    case 's':
      ok = wordOption("src-type", arg, options.srcType, error);
      break;
    case 't':
      ok = wordOption("dst-type", arg, options.dstType, error);
      break;
    case kSrcCp:
      ok = wordOption("src-cp", arg, options.srcCp, error);
      break;
    case kDstCp:
      ok = wordOption("dst-cp", arg, options.dstCp, error);
      options.dstCpGiven = true;
      break;
    default:
      return OptionUse::NotOurs;
  }
  return ok ? OptionUse::Used : OptionUse::Invalid;
}

bool completeHandleOptions(HandleOptions& options, std::string& error) {
  if (options.dstCpGiven) return true;
  if (options.srcCp == 0) {
    error = "--dst-cp is needed when the source code page is the system's";
    return false;
  }
  options.dstCp = options.srcCp;
  return true;
}

Call openCall(const HandleOptions& options, uint16_t handle) {
  Call open;
  open.kind = CallKind::Open;
  open.handle = handle;
  open.args[0] = options.dstType;
  open.args[1] = options.srcType;
  open.args[2] = options.srcCp;
  open.args[3] = options.dstCp;
  return open;
}

}  // namespace roravuze::tool
