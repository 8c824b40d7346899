// SPDX-License-Identifier: MIT
// roravuze translate: one handle, and what becomes of each record given.
#include <getopt.h>

#include <iostream>
#include <string>
#include <vector>

#include "call_runner.h"
#include "cli_support.h"
#include "commands.h"
#include "handle_options.h"
#include "result_names.h"
#include "session_script.h"
#include "system_options.h"

namespace roravuze::tool {
namespace {

constexpr const char* kName = "translate";
constexpr uint16_t kHandle = 1;

const char kHelp[] =
    "Usage: roravuze translate [OPTIONS] [RECORD...]\n"
    "Opens one handle and translates each record, given as an argument or, with\n"
    "none, one per line on standard input. Prints one line per record, a key\n"
    "line of a session script (handle 1): the record, 'expect', the result code\n"
    "and the record after the call with each changed field marked '*'.\n"
    "A RECORD is named fields in hexadecimal, those not named 0, one record per\n"
    "argument ('raw=3A shift=0002'), or its 12 bytes ('003A003A0000020000000000').\n"
    "\n"
    "  -s, --src-type=N         source keyboard type (0, 1, 5, 6, 10, 11); default 0\n"
    "  -t, --dst-type=N         destination keyboard type (also 16); default 0\n"
    "      --src-cp=N           source code page; default 0, the system's\n"
    "      --dst-cp=N           destination code page; default the source code page\n"
    "      --passthrough        turn pass-through on (DBKBDNOTIFY) after opening\n"
    "  -j, --json               one JSON object per record instead\n"
    "  -h, --help               this text\n"
    "\n";

enum : int { kPassThrough = 256 };

struct Request {
  HandleOptions handle;
  bool passThrough = false, json = false;
  HostSettings host;
};

// Records from the arguments: each argument is one whole record.
bool recordsFromArguments(int argc, char** argv, std::vector<KeyRecord>& records,
                          std::string& error) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) {
    const std::string where = "record '" + std::string{argv[i]} + "': ";
    if (!splitTokens(argv[i], words, error)) {
      error = where + error;
      return false;
    }
    const std::vector<std::string_view> tokens{words.begin(), words.end()};
    KeyRecord record{};
    if (!parseRecord(tokens, record, error)) {
      error = where + error;
      return false;
    }
    // "raw=3A shift=0002" unquoted gives two records; the second lacks raw.
    bool named = false, hasRaw = false;
    for (std::string_view t : tokens) {
      named = named || t.find('=') != std::string_view::npos;
      hasRaw = hasRaw || t.starts_with("raw=");
    }
    if (named && !hasRaw) {
      error = where + "no raw= field; quote a record of several fields as one argument";
      return false;
    }
    records.push_back(record);
  }
  return true;
}

// Records from standard input, one per line; '#' starts a comment.
bool recordsFromInput(std::vector<KeyRecord>& records, std::string& error) {
  std::string text;
  if (!readInput("-", text, error)) return false;
  std::vector<std::string> words;
  int lineNumber = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++lineNumber;
    KeyRecord record{};
    bool ok = splitTokens(line, words, error);
    if (ok && words.empty()) continue;
    if (ok) {
      const std::vector<std::string_view> tokens{words.begin(), words.end()};
      ok = parseRecord(tokens, record, error);
    }
    if (!ok) {
      error = "<stdin>:" + std::to_string(lineNumber) + ": " + error;
      return false;
    }
    records.push_back(record);
  }
  return true;
}

}  // namespace

int translateCommand(int argc, char** argv) {
  Request req;
  const std::vector<option> longOptions = withSystemOptions(withHandleOptions({
      {"passthrough", no_argument, nullptr, kPassThrough},
      {"json", no_argument, nullptr, 'j'},
  }));
  const std::string shortOptions = std::string{"jh"} + kHandleShortOptions + kSystemShortOptions;
  int opt;
  while ((opt = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr)) != -1) {
    std::string error;
    bool ok = true;
    switch (opt) {
      case kPassThrough:
        req.passThrough = true;
        break;
      case 'j':
        req.json = true;
        break;
      case 'h':
        std::cout << kHelp << kSystemOptionsHelp;
        return kExitOk;
      case '?':
        return usageHint(kName);
      default:
        if (const OptionUse use = handleHandleOption(opt, optarg, req.handle, error);
            use != OptionUse::NotOurs)
          ok = use == OptionUse::Used;
        else
          ok = handleSystemOption(opt, optarg, req.host, error) == OptionUse::Used;
    }
    if (!ok) return usageError(kName, error);
  }
  if (std::string error; !completeHandleOptions(req.handle, error)) return usageError(kName, error);

  std::vector<KeyRecord> records;
  std::string error;
  const bool ok = optind < argc ? recordsFromArguments(argc - optind, argv + optind, records, error)
                                : recordsFromInput(records, error);
  if (!ok) return usageError(kName, error);

  applyHostSettings(req.host);
  const Call open = openCall(req.handle, kHandle);
  const uint16_t opened = perform(open).result;
  if (opened != DEZID_OK && opened != DEZID_LAYOUTS_DIFFER)
    return failure(kName, formatCall(open) + " gave " + resultName(opened));
  if (req.passThrough) {
    Call notify;
    notify.kind = CallKind::Notify;
    notify.handle = kHandle;
    notify.args[0] = 1;
    notify.args[1] = req.handle.srcCp;
    const uint16_t notified = perform(notify).result;
    if (notified != DEZID_OK)
      return failure(kName, formatCall(notify) + " gave " + resultName(notified));
  }

  for (const KeyRecord& record : records) {
    Call key;
    key.kind = CallKind::Key;
    key.handle = kHandle;
    key.record = record;
    const Outcome outcome = perform(key);
    std::cout << (req.json ? outcomeJson(key, outcome, {}, false) : formatOutcomeLine(key, outcome))
              << '\n';
  }
  return kExitOk;
}

}  // namespace roravuze::tool
