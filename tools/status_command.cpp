// SPDX-License-Identifier: MIT
// roravuze status: the library instance the settings select, whether a
// process would share it and, if not, why; where it lives; and the handles
// open in it. The shared object is only looked at: nothing is created,
// reset, locked or written.
#include <getopt.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli_support.h"
#include "commands.h"
#include "filter/handle_table.h"
#include "filter/library_instance.h"
#include "json_text.h"
#include "platform/host.h"
#include "platform/host_settings.h"

namespace roravuze::tool {
namespace {

constexpr const char* kName = "status";

const char kHelp[] =
    "Usage: roravuze status [OPTIONS]\n"
    "Shows the library instance that RORAVUZE_INSTANCE (or -i) selects: shared\n"
    "or private and, when a shared one cannot be had, why; where it lives; and,\n"
    "while a process has it in use, its country code and open handles with\n"
    "their settings. The instance is read, never created, reset or changed.\n"
    "Exits 1 when a shared instance is asked for but a process would keep a\n"
    "private state instead.\n"
    "\n"
    "  -i, --instance=NAME      the instance to show ('private', or the name of\n"
    "                           a shared one); default: RORAVUZE_INSTANCE, else\n"
    "                           'default'\n"
    "  -j, --json               a JSON object instead\n"
    "  -h, --help               this text\n"
    "\n"
    "System options: only -i; the host's other settings do not change what\n"
    "an instance holds.\n";

// One open handle as the look found it: an entry that holds a handle the
// index points back to.
struct OpenHandle {
  int entry;
  HandleEntry settings;
};

struct Report {
  std::string instance;  // the setting as given
  bool sharedAsked = false;
  host::SharedMemoryStatus status = host::SharedMemoryStatus::Attached;
  std::string place;
  bool inUse = false;
  uint16_t countryCode = 0;
  bool initialized = false;
  std::vector<OpenHandle> handles;
};

// The setting as text a terminal shows as it is: control and non-ASCII
// bytes escaped.
std::string printable(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
  }
  return out;
}

// What a look at the instance shows, from a copy taken at once.
Report look(const std::string& setting) {
  Report r;
  r.instance = setting;
  const host::InstanceSetting instance = host::instanceFromSettings();
  r.sharedAsked = instance.shared;
  if (!instance.shared) return r;
  char place[4096];
  r.status = host::sharedMemoryPlace(instance.name, libraryStateLayout(), place, sizeof place);
  if (r.status != host::SharedMemoryStatus::Attached) return r;
  r.place = place;
  const void* memory = host::lookAtSharedMemory(instance.name, libraryStateLayout(),
                                                sizeof(LibraryState), &r.status);
  if (memory == nullptr) return r;
  auto copy = std::make_unique<LibraryState>();
  std::memcpy(copy.get(), memory, sizeof(LibraryState));
  host::endSharedMemoryLook(memory, sizeof(LibraryState));
  r.inUse = true;
  r.initialized = copy->initialized != 0;
  r.countryCode = copy->countryCode;
  for (int i = 0; r.initialized && i < kHandleCount; ++i) {
    const HandleEntry& e = copy->handleTable[i];
    if (e.handle != FREE_HANDLE && copy->slotOfHandle[e.handle] == i + 1)
      r.handles.push_back({i, e});
  }
  return r;
}

// The words for what a process with these settings gets.
std::string stateText(const Report& r) {
  if (!r.sharedAsked)
    return r.instance == "private" ? "private (asked for)" : "private (not a valid instance name)";
  switch (r.status) {
    case host::SharedMemoryStatus::Attached:
      return "shared, in use";
    case host::SharedMemoryStatus::Absent:
      return "shared, not created yet: the first call creates it";
    case host::SharedMemoryStatus::Idle:
      return "shared, in use by no process: the first call starts it afresh";
    default:
      return std::string{"private: "} + host::sharedMemoryStatusText(r.status);
  }
}

bool keptPrivate(const Report& r) {
  return r.sharedAsked && r.status != host::SharedMemoryStatus::Attached &&
         r.status != host::SharedMemoryStatus::Absent && r.status != host::SharedMemoryStatus::Idle;
}

const char* mapName(RemapTableId id) {
  static const char* const kNames[] = {"none", "RJ1", "RJ2", "RK1", "RK2", "RT1", "RT2", "RT3"};
  const auto index = static_cast<size_t>(id);
  return index < std::size(kNames) ? kNames[index] : "?";
}

void printText(const Report& r) {
  std::cout << "instance: " << printable(r.instance) << "\n";
  std::cout << "state: " << stateText(r) << "\n";
  if (!r.place.empty()) std::cout << "place: " << r.place << "\n";
  if (!r.inUse) return;
  if (!r.initialized) {
    std::cout << "table: not initialised yet\n";
    return;
  }
  std::cout << "country: " << r.countryCode << "\n";
  std::cout << "open handles: " << r.handles.size() << "\n";
  for (const OpenHandle& h : r.handles) {
    const HandleEntry& e = h.settings;
    std::cout << "  handle " << e.handle << ": dst-type=" << e.dstKbdType
              << " src-type=" << e.srcKbdType << " src-cp=" << e.srcCodePage
              << " dst-cp=" << e.dstCodePage << " pass-through=" << e.nlsPassThrough
              << " guard=" << e.cpGuard << " maps=" << mapName(e.srcMap) << "," << mapName(e.dstMap)
              << " (entry " << h.entry << ")\n";
  }
}

void printJson(const Report& r) {
  Json out;
  out["instance"] = r.instance;
  out["shared"] = r.sharedAsked && !keptPrivate(r);
  out["state"] = stateText(r);
  if (!r.place.empty()) out["place"] = r.place;
  out["inUse"] = r.inUse;
  if (r.inUse && r.initialized) {
    out["country"] = r.countryCode;
    Json handles = Json::array();
    for (const OpenHandle& h : r.handles) {
      const HandleEntry& e = h.settings;
      handles.push_back({{"handle", e.handle},
                         {"entry", h.entry},
                         {"dstKbdType", e.dstKbdType},
                         {"srcKbdType", e.srcKbdType},
                         {"srcCodePage", e.srcCodePage},
                         {"dstCodePage", e.dstCodePage},
                         {"passThrough", e.nlsPassThrough},
                         {"cpGuard", e.cpGuard},
                         {"srcMap", mapName(e.srcMap)},
                         {"dstMap", mapName(e.dstMap)}});
    }
    out["handles"] = handles;
  }
  std::cout << jsonText(out) << "\n";
}

}  // namespace

int statusCommand(int argc, char** argv) {
  bool json = false;
  std::string instance;
  bool instanceGiven = false;
  static const option kOptions[] = {
      {"instance", required_argument, nullptr, 'i'},
      {"json", no_argument, nullptr, 'j'},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  int opt;
  while ((opt = getopt_long(argc, argv, ":i:jh", kOptions, nullptr)) != -1) {
    switch (opt) {
      case 'i':
        instance = optarg;
        instanceGiven = true;
        break;
      case 'j':
        json = true;
        break;
      case 'h':
        std::cout << kHelp;
        return kExitOk;
      default:
        return optionError(kName, opt, argv);
    }
  }
  if (optind < argc)
    return usageError(kName, "unexpected argument '" + std::string{argv[optind]} + "'");
  if (instanceGiven) {
    ::setenv("RORAVUZE_INSTANCE", instance.c_str(), 1);
  } else {
    const char* setting = std::getenv("RORAVUZE_INSTANCE");
    instance = setting != nullptr ? setting : "default";
  }
  const Report report = look(instance);
  if (json)
    printJson(report);
  else
    printText(report);
  return keptPrivate(report) ? kExitFailure : kExitOk;
}

}  // namespace roravuze::tool
