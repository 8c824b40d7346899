// SPDX-License-Identifier: MIT
// roravuze matrix: a press of every key in every shift column on one handle
// configuration, and what the library makes of it.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "call_runner.h"
#include "cli_support.h"
#include "commands.h"
#include "json_writer.h"
#include "record_text.h"
#include "result_names.h"
#include "session_script.h"
#include "system_options.h"

namespace roravuze::tool {
namespace {

constexpr const char* kName = "matrix";
constexpr uint16_t kHandle = 1;

const char kHelp[] =
    "Usage: roravuze matrix [OPTIONS]\n"
    "Translates a press of every key code 0x00-0x7F (and 0xF1, 0xF2 when the\n"
    "country is 82) in each shift column, each on a freshly opened handle, and\n"
    "shows what the library does with it: delivered unchanged, rewritten (the\n"
    "key, character, scan code and column delivered) or discarded. A press has\n"
    "raw= and scan= the key code, char=00 and the column's modifiers: Normal\n"
    "none, Shift 0002 (left Shift), Alt 0208 (Alt, left Alt), Ctrl 0104 (Ctrl,\n"
    "left Ctrl).\n"
    "\n"
    "  -s, --src-type=N         source keyboard type; default 0\n"
    "  -t, --dst-type=N         destination keyboard type; default 0\n"
    "      --src-cp=N           source code page; default 0, the system's\n"
    "      --dst-cp=N           destination code page; default the source code page\n"
    "      --secondary          presses carry the secondary-key flag 0x0080\n"
    "      --changed            only the keys that are not delivered unchanged in\n"
    "                           every column\n"
    "  -f, --format=FORMAT      text (default), csv or json\n"
    "  -h, --help               this text\n"
    "\n";

enum : int { kSrcCp = 256, kDstCp, kSecondary, kChanged };
enum class Format { Text, Csv, Json };

constexpr const char* kColumnNames[] = {"Normal", "Shift", "Alt", "Ctrl"};
constexpr uint16_t kColumnShift[] = {0x0000, 0x0002, 0x0208, 0x0104};

enum class Fate { Unchanged, Rewritten, Discarded };
constexpr const char* kFateNames[] = {"unchanged", "rewritten", "discarded"};

struct Cell {
  KeyRecord in{}, out{};
  uint16_t result = 0;
  Fate fate = Fate::Unchanged;
};

struct Row {
  uint8_t key = 0;
  Cell cells[4];
  bool allUnchanged() const {
    for (const Cell& c : cells)
      if (c.fate != Fate::Unchanged) return false;
    return true;
  }
};

// The column whose modifiers a shift state shows: Alt before Ctrl before
// Shift, as the record's shift bits rank them.
int columnOf(uint16_t shift) {
  if (shift & 0x0A08) return 2;
  if (shift & 0x0504) return 3;
  if (shift & 0x0003) return 1;
  return 0;
}

uint16_t shiftOf(const KeyRecord& r) { return KeyRecordShiftState(&r); }
uint16_t flagsOf(const KeyRecord& r) { return KeyRecordKeyFlags(&r); }

std::string hex2(unsigned v) {
  char t[4];
  std::snprintf(t, sizeof t, "%02X", v & 0xFF);
  return t;
}
std::string hex4(unsigned v) {
  char t[6];
  std::snprintf(t, sizeof t, "%04X", v & 0xFFFF);
  return t;
}

std::string cellText(const Cell& c) {
  if (c.fate == Fate::Discarded) return "discard";
  if (c.fate == Fate::Unchanged) return "=";
  std::string text = hex2(c.out.rawScan) + " " + hex2(c.out.charCode) + " " + hex2(c.out.scanCode) +
                     " " + kColumnNames[columnOf(shiftOf(c.out))];
  if (c.out.nlsShift != c.in.nlsShift) text += " nls " + hex2(c.out.nlsShift);
  if (flagsOf(c.out) != flagsOf(c.in)) text += " flags " + hex4(flagsOf(c.out));
  return text;
}

void printText(const std::vector<Row>& rows, const std::string& heading) {
  std::cout << heading << "\n"
            << "'=' delivered unchanged, 'discard' discarded, else the record delivered:\n"
            << "key char scan column, and nls or flags when they changed.\n\n";
  constexpr int kWidth = 22;
  std::string header = "key  ";
  for (const char* name : kColumnNames) {
    header += name;
    header.resize(header.size() + kWidth - std::string_view{name}.size(), ' ');
  }
  while (header.back() == ' ') header.pop_back();
  std::printf("%s\n", header.c_str());
  for (const Row& row : rows) {
    std::string line = hex2(row.key) + "   ";
    for (const Cell& c : row.cells) {
      std::string text = cellText(c);
      text.resize(std::max<size_t>(text.size() + 1, kWidth), ' ');
      line += text;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
}

void printCsv(const std::vector<Row>& rows) {
  std::printf("key,column,result,outcome,raw,char,scan,status,nls,shift,flags,to_column\n");
  for (const Row& row : rows) {
    for (int col = 0; col < 4; ++col) {
      const Cell& c = row.cells[col];
      std::printf("%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\n", hex2(row.key).c_str(), kColumnNames[col],
                  resultName(c.result).c_str(), kFateNames[static_cast<int>(c.fate)],
                  hex2(c.out.rawScan).c_str(), hex2(c.out.charCode).c_str(),
                  hex2(c.out.scanCode).c_str(), hex2(c.out.status).c_str(),
                  hex2(c.out.nlsShift).c_str(), hex4(shiftOf(c.out)).c_str(),
                  hex4(flagsOf(c.out)).c_str(), kColumnNames[columnOf(shiftOf(c.out))]);
    }
  }
}

void printJson(const std::vector<Row>& rows, std::optional<uint16_t> country, const Call& open,
               uint16_t opened) {
  JsonWriter json;
  json.beginObject().key("country");
  if (country)
    json.value(*country);
  else
    json.null();
  json.member("dst_type", open.args[0])
      .member("src_type", open.args[1])
      .member("src_cp", open.args[2])
      .member("dst_cp", open.args[3])
      .member("open_result", resultName(opened))
      .key("cells")
      .beginArray();
  for (const Row& row : rows) {
    for (int col = 0; col < 4; ++col) {
      const Cell& c = row.cells[col];
      json.beginObject()
          .member("key", row.key)
          .member("column", kColumnNames[col])
          .member("result", resultName(c.result))
          .member("outcome", kFateNames[static_cast<int>(c.fate)])
          .key("in");
      writeRecordJson(json, c.in);
      json.key("out");
      writeRecordJson(json, c.out);
      json.member("to_column", kColumnNames[columnOf(shiftOf(c.out))]).endObject();
    }
  }
  json.endArray().endObject();
  std::cout << json.text() << "\n";
}

// The country the host will report, when the tool knows it.
std::optional<uint16_t> countryOf(const HostSettings& host) {
  if (host.country || !host.fromEnvironment) return host.country.value_or(0);
  HostSettings parsed;
  std::string ignored;
  const char* env = std::getenv("RORAVUZE_COUNTRY");
  if (env != nullptr && parseCountry(env, parsed, ignored)) return parsed.country;
  return std::nullopt;
}

}  // namespace

int matrixCommand(int argc, char** argv) {
  HostSettings host;
  Call open;
  open.kind = CallKind::Open;
  open.handle = kHandle;
  bool dstCpGiven = false, secondary = false, onlyChanged = false;
  Format format = Format::Text;
  const std::vector<option> longOptions = withSystemOptions({
      {"src-type", required_argument, nullptr, 's'},
      {"dst-type", required_argument, nullptr, 't'},
      {"src-cp", required_argument, nullptr, kSrcCp},
      {"dst-cp", required_argument, nullptr, kDstCp},
      {"secondary", no_argument, nullptr, kSecondary},
      {"changed", no_argument, nullptr, kChanged},
      {"format", required_argument, nullptr, 'f'},
  });
  const std::string shortOptions = std::string{"s:t:f:h"} + kSystemShortOptions;
  int opt;
  while ((opt = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr)) != -1) {
    std::string error;
    bool ok = true;
    const std::string value = optarg ? optarg : "";
    switch (opt) {
      case 's':
        ok = wordOption("src-type", optarg, open.args[1], error);
        break;
      case 't':
        ok = wordOption("dst-type", optarg, open.args[0], error);
        break;
      case kSrcCp:
        ok = wordOption("src-cp", optarg, open.args[2], error);
        break;
      case kDstCp:
        ok = wordOption("dst-cp", optarg, open.args[3], error);
        dstCpGiven = true;
        break;
      case kSecondary:
        secondary = true;
        break;
      case kChanged:
        onlyChanged = true;
        break;
      case 'f':
        if (value == "text") {
          format = Format::Text;
        } else if (value == "csv") {
          format = Format::Csv;
        } else if (value == "json") {
          format = Format::Json;
        } else {
          error = "--format '" + value + "' is not text, csv or json";
          ok = false;
        }
        break;
      case 'h':
        std::cout << kHelp << kSystemOptionsHelp;
        return kExitOk;
      case '?':
        return usageHint(kName);
      default:
        ok = handleSystemOption(opt, optarg, host, error) == OptionUse::Used;
    }
    if (!ok) return usageError(kName, error);
  }
  if (optind < argc)
    return usageError(kName, std::string{"unexpected argument '"} + argv[optind] + "'");
  if (!dstCpGiven) {
    if (open.args[2] == 0)
      return usageError(kName, "--dst-cp is needed when the source code page is the system's");
    open.args[3] = open.args[2];
  }

  std::vector<uint8_t> keys;
  for (unsigned k = 0; k <= 0x7F; ++k) keys.push_back(static_cast<uint8_t>(k));
  const std::optional<uint16_t> country = countryOf(host);
  if (country == 82) {
    keys.push_back(0xF1);
    keys.push_back(0xF2);
  }

  applyHostSettings(host);
  std::vector<Row> rows;
  uint16_t opened = 0;
  for (uint8_t k : keys) {
    Row row;
    row.key = k;
    for (int col = 0; col < 4; ++col) {
      // A fresh open for every press: no press swallows the next.
      opened = perform(open).result;
      if (opened != DEZID_OK && opened != DEZID_LAYOUTS_DIFFER)
        return failure(kName, formatCall(open) + " gave " + resultName(opened));
      Cell& c = row.cells[col];
      c.in.rawScan = k;
      c.in.scanCode = k;
      KeyRecordSetShiftState(&c.in, kColumnShift[col]);
      KeyRecordSetKeyFlags(&c.in, secondary ? 0x0080 : 0x0000);
      Call key;
      key.kind = CallKind::Key;
      key.handle = kHandle;
      key.record = c.in;
      const Outcome outcome = perform(key);
      c.out = outcome.after;
      c.result = outcome.result;
      c.fate = outcome.result != DEZID_OK        ? Fate::Discarded
               : changedFields(c.in, c.out) == 0 ? Fate::Unchanged
                                                 : Fate::Rewritten;
    }
    if (!onlyChanged || !row.allUnchanged()) rows.push_back(row);
  }

  const std::string heading =
      "country " + (country ? std::to_string(*country) : std::string{"from the environment"}) +
      ", source type " + std::to_string(open.args[1]) + " code page " +
      std::to_string(open.args[2]) + ", destination type " + std::to_string(open.args[0]) +
      " code page " + std::to_string(open.args[3]) + " (" + resultName(opened) + ")";
  switch (format) {
    case Format::Text:
      printText(rows, heading);
      break;
    case Format::Csv:
      printCsv(rows);
      break;
    case Format::Json:
      printJson(rows, country, open, opened);
      break;
  }
  return kExitOk;
}

}  // namespace roravuze::tool
