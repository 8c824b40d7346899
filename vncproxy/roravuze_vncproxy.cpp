// SPDX-License-Identifier: MIT
// roravuze-vncproxy: an RFB proxy that translates each client's keystrokes
// through a filter handle of its own on their way to the VNC server.
#include <getopt.h>

#include <asio.hpp>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
#include "proxy_log.h"
#include "proxy_options.h"
#include "proxy_server.h"
#include "roravuze.h"

namespace {

using namespace roravuze::vncproxy;

constexpr char kUsage[] =
    "usage: roravuze-vncproxy --server HOST:PORT [--listen HOST:PORT] --src-type N --dst-type N\n"
    "                         [--src-cp N] [--dst-cp N] [--explain]\n"
    "\n"
    "Relays RFB (VNC) clients to the VNC server and translates each client's\n"
    "QEMU extended key events through a filter handle of its own.\n"
    "\n"
    "  --listen HOST:PORT   where clients connect (default 127.0.0.1:5901; port 0: any free one)\n"
    "  --server HOST:PORT   the VNC server\n"
    "  --src-type N         the clients' keyboard type (0, 1, 5, 6, 10, 11)\n"
    "  --dst-type N         the server's keyboard type (0, 1, 5, 6, 10, 11, 16)\n"
    "  --src-cp N           the clients' code page (default 0: the system's)\n"
    "  --dst-cp N           the server's code page (default: the source's)\n"
    "  --explain            log every keystroke with the rule the filter applied\n"
    "                       (keystrokes, passwords included, go to the log)\n"
    "  --help               this text\n"
    "  --version            the version\n";

bool parseWord(const char* text, uint16_t& out) {
  const char* last = text + std::strlen(text);
  auto [end, error] = std::from_chars(text, last, out);
  return error == std::errc() && end == last && end != text;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "roravuze-vncproxy: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  enum { kListen = 256, kServer, kSrcType, kDstType, kSrcCp, kDstCp, kExplain, kHelp, kVersion };
  const option longOptions[] = {
      {"listen", required_argument, nullptr, kListen},
      {"server", required_argument, nullptr, kServer},
      {"src-type", required_argument, nullptr, kSrcType},
      {"dst-type", required_argument, nullptr, kDstType},
      {"src-cp", required_argument, nullptr, kSrcCp},
      {"dst-cp", required_argument, nullptr, kDstCp},
      {"explain", no_argument, nullptr, kExplain},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  ProxyOptions options;
  bool srcTypeGiven = false, dstTypeGiven = false, dstCpGiven = false;
  opterr = 0;
  for (int code; (code = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
    switch (code) {
      case kListen:
        if (!parseEndpoint(optarg, options.listen)) {
          return usageError(std::string("--listen ") + optarg + " is no HOST:PORT");
        }
        break;
      case kServer:
        if (!parseEndpoint(optarg, options.server)) {
          return usageError(std::string("--server ") + optarg + " is no HOST:PORT");
        }
        options.serverGiven = true;
        break;
      case kSrcType:
        if (!parseWord(optarg, options.handle.srcType)) return usageError("bad --src-type");
        srcTypeGiven = true;
        break;
      case kDstType:
        if (!parseWord(optarg, options.handle.dstType)) return usageError("bad --dst-type");
        dstTypeGiven = true;
        break;
      case kSrcCp:
        if (!parseWord(optarg, options.handle.srcCp)) return usageError("bad --src-cp");
        break;
      case kDstCp:
        if (!parseWord(optarg, options.handle.dstCp)) return usageError("bad --dst-cp");
        dstCpGiven = true;
        break;
      case kExplain:
        options.explain = true;
        break;
      case kHelp:
        std::fputs(kUsage, stdout);
        return kExitOk;
      case kVersion:
        std::printf("roravuze-vncproxy %s\n", RORAVUZE_TOOL_VERSION);
        return kExitOk;
      default:
        return usageError(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  if (optind < argc) return usageError(std::string("unexpected argument ") + argv[optind]);
  if (!options.serverGiven) return usageError("--server is needed");
  if (!srcTypeGiven || !dstTypeGiven) return usageError("--src-type and --dst-type are needed");
  if (!dstCpGiven) options.handle.dstCp = options.handle.srcCp;

  // The sessions' handles live in the proxy's own instance of the library.
  setenv("RORAVUZE_INSTANCE", "private", 1);
  uint16_t result = DBKBDOPEN(1, options.handle.dstType, options.handle.srcType,
                              options.handle.srcCp, options.handle.dstCp);
  if (result != DEZID_OK && result != DEZID_LAYOUTS_DIFFER) {
    return usageError("the filter refuses a handle of these keyboard types and code pages");
  }
  DBKBDCLOSE(1);

  // A client that goes while the proxy writes to it is an ended session,
  // not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  asio::io_context io(1);
  asio::error_code error;
  try {
    ProxyServer proxy(io, options.listen, options.server, options.handle,
                      roravuze::host::countryCode(), options.explain);
    asio::ip::tcp::endpoint local = proxy.localEndpoint();
    if (options.explain) {
      logLine("--explain: every keystroke is logged, passwords included");
    }
    logLine("listening on " + local.address().to_string() + ":" + std::to_string(local.port()) +
            ", VNC server " + options.server.address().to_string() + ":" +
            std::to_string(options.server.port()));
    proxy.start();
    io.run();
  } catch (const std::system_error& failure) {
    logLine(std::string("cannot listen: ") + failure.what());
    return kExitFailure;
  }
  logLine("stopped");
  return kExitOk;
}
