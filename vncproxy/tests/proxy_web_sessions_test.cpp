// SPDX-License-Identifier: MIT
// The proxy program with browsers' sessions: a WebSocket client (Beast's)
// through --web-listen to scripted VNC servers chosen by token, tokens
// refused before any server is reached, reload on SIGHUP, /metrics, the
// idle timeout and socket activation.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_vnc_server.h"
#include "jwt_signing.h"
#include "proxy_process.h"
#include "token_request.h"
#include "web_test_support.h"

namespace roravuze::vncproxy::testing {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using net::ip::tcp;

const std::string kSecret = "the proxies' shared HMAC secret, 32 bytes or more";

// An RFB client over a WebSocket, as noVNC is one: binary messages, the
// RFB bytes split across them as they come.
class WebRfbClient {
 public:
  // Opens the WebSocket at TARGET; "" or why not, the HTTP status of a
  // refusal in `status`.
  std::string open(uint16_t port, const std::string& target, unsigned* status = nullptr) {
    socket_.emplace(connectBounded(context_, port));
    socket_->binary(true);
    websocket::response_type response;
    beast::error_code error;
    socket_->handshake(response, "127.0.0.1:" + std::to_string(port), target, error);
    if (status) *status = response.result_int();
    return error ? error.message() : "";
  }

  // RFB 3.8 with None up to ServerInit; "" or the failure the proxy sent.
  std::string handshake() {
    std::string version = read(12);
    if (version.size() != 12) return "no version";
    if (!send("RFB 003.008\n")) return "cannot send the version";
    std::string count = read(1);
    if (count.empty()) return "no security types";
    if (count[0] == 0) return "refused: " + read(readU32());
    std::string types = read(static_cast<uint8_t>(count[0]));
    if (types.find('\1') == std::string::npos) return "no None offered";
    if (!send(std::string(1, '\1'))) return "cannot choose None";
    if (readU32() != 0) return "security result not OK";
    if (!send(std::string(1, '\1'))) return "cannot send ClientInit";
    std::string init = read(20);
    if (init.size() != 20) return "no ServerInit";
    read(readU32());
    return "";
  }

  bool sendKey(bool down, uint32_t keysym, uint32_t keycode) {
    std::string message = {'\xff', '\0', '\0', static_cast<char>(down ? 1 : 0)};
    for (uint32_t value : {keysym, keycode})
      for (int shift = 24; shift >= 0; shift -= 8) message += static_cast<char>(value >> shift);
    return send(message);
  }

  bool send(const std::string& bytes) {
    beast::error_code error;
    socket_->write(net::buffer(bytes), error);
    return !error;
  }

  // Reads and drops SIZE bytes of the server's; false if they did not come.
  bool skip(size_t size) { return read(size).size() == size; }

  // Whether the proxy ends the WebSocket (bytes meanwhile are dropped).
  bool waitForClose() {
    for (int turn = 0; turn < 1000; ++turn) {
      beast::flat_buffer buffer;
      beast::error_code error;
      socket_->read(buffer, error);
      if (error) return error == websocket::error::closed || error == net::error::eof;
    }
    return false;
  }

 private:
  std::string read(size_t size) {
    while (have_.size() < size) {
      beast::flat_buffer buffer;
      beast::error_code error;
      socket_->read(buffer, error);
      if (error) break;
      have_ += beast::buffers_to_string(buffer.data());
    }
    std::string out = have_.substr(0, std::min(size, have_.size()));
    have_.erase(0, out.size());
    return out;
  }
  uint32_t readU32() {
    std::string bytes = read(4);
    if (bytes.size() != 4) return UINT32_MAX;
    uint32_t value = 0;
    for (char c : bytes) value = value << 8 | static_cast<uint8_t>(c);
    return value;
  }

  net::io_context context_;
  std::optional<websocket::stream<tcp::socket>> socket_;
  std::string have_;
};

// GET PATH over plain HTTP: the status and the body.
std::pair<unsigned, std::string> httpGet(uint16_t port, const std::string& path) {
  net::io_context context;
  tcp::socket socket = connectBounded(context, port);
  http::request<http::empty_body> request{http::verb::get, path, 11};
  request.set(http::field::host, "127.0.0.1");
  beast::error_code error;
  http::write(socket, request, error);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  if (!error) http::read(socket, buffer, response, error);
  if (error) return {0, error.message()};
  return {response.result_int(), response.body()};
}

// The sum of a metric's samples in /metrics' text, labels of any value.
uint64_t metric(const std::string& text, const std::string& name, const std::string& labels = "") {
  std::istringstream lines(text);
  std::string line;
  uint64_t sum = 0;
  const std::string start = "roravuze_vncproxy_" + name;
  while (std::getline(lines, line)) {
    if (!line.starts_with(start + " ") && !line.starts_with(start + "{")) continue;
    if (!labels.empty() && line.find(labels) == std::string::npos) continue;
    sum += std::stoull(line.substr(line.rfind(' ') + 1));
  }
  return sum;
}

// A loopback port nothing listens on (just now).
uint16_t freePort() {
  net::io_context context;
  tcp::acceptor acceptor(context, {net::ip::make_address_v4("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

class ProxyWebTest : public ::testing::Test {
 protected:
  std::string startProxy(const std::string& targets, std::vector<std::string> args = {}) {
    dir_.write("targets", targets);
    args.insert(args.begin(), {"--web-listen=127.0.0.1:0", "--targets=" + targetsFile()});
    if (std::string error = proxy_.start(args); !error.empty()) return error;
    webPort_ = proxy_.loggedPort("web listening on ");
    return webPort_ ? "" : "no web listener: " + proxy_.log();
  }
  std::string targetsFile() const { return dir_.path() + "/targets"; }
  std::string tcpTarget(const FakeVncServer& server) const {
    return "127.0.0.1:" + std::to_string(server.port());
  }

  TempDir dir_;
  ProxyProcess proxy_;
  uint16_t webPort_ = 0;
};

// Each token leads to its own console, TCP by address or by host name, or a
// Unix socket, with the console's keyboard settings and the person's source
// keyboard from the URL; the log names the token by its hash only.
TEST_F(ProxyWebTest, TokensChooseTheConsoleAndItsKeyboardSettings) {
  FakeVncServer byAddress, byName, onUnix(ServerScript{.unixPath = dir_.path() + "/vnc.sock"});
  struct Row {
    std::string token;
    FakeVncServer* server;
    std::string line;    // the targets line after the token
    std::string query;   // after the token in the URL
    std::string logged;  // the session's line
  };
  const std::vector<Row> rows = {
      {"console-by-address-4f1c", &byAddress, tcpTarget(byAddress), "",
       "VNC server " + tcpTarget(byAddress) + ", keyboard type 0 to 0"},
      {"console-by-name-93ab", &byName,
       "localhost:" + std::to_string(byName.port()) + " dst-type=1", "",
       "VNC server localhost:" + std::to_string(byName.port()) + ", keyboard type 0 to 1"},
      {"console-on-unix-77d0", &onUnix, "unix:" + dir_.path() + "/vnc.sock", "&src-type=1",
       "VNC server unix:" + dir_.path() + "/vnc.sock, keyboard type 1 to 0"},
  };
  std::string targets;
  for (const Row& row : rows) targets += row.token + ": " + row.line + "\n";
  ASSERT_EQ(startProxy(targets), "");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.token);
    WebRfbClient client;
    ASSERT_EQ(client.open(webPort_, "/websockify?token=" + row.token + row.query), "");
    ASSERT_EQ(client.handshake(), "") << proxy_.log();
    ASSERT_TRUE(client.sendKey(true, 'a', 0x1E));
    ASSERT_TRUE(client.sendKey(false, 'a', 0x1E));
    EXPECT_TRUE(row.server->waitForBytes(0, 24)) << proxy_.log();
    EXPECT_EQ(row.server->held(0), std::vector<std::string>{});
    EXPECT_TRUE(proxy_.waitForLog(row.logged)) << proxy_.log();
    EXPECT_TRUE(proxy_.waitForLog("token " + tokenHash(row.token))) << proxy_.log();
  }
  for (const Row& row : rows) EXPECT_EQ(row.server->connections(), 1u) << row.token;
  for (const Row& row : rows) EXPECT_EQ(proxy_.log().find(row.token), std::string::npos);
}

// A token the proxy cannot take is answered with an HTTP status before any
// VNC server is reached, counted by its reason, and never logged itself.
TEST_F(ProxyWebTest, RefusedTokensReachNoServer) {
  FakeVncServer server;
  dir_.write("jwt.key", kSecret);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const auto claims = [&](int64_t exp) {
    return R"({"target":")" + tcpTarget(server) + R"(","exp":)" + std::to_string(exp) + "}";
  };
  struct Row {
    std::string name, target;
    unsigned status;
    std::string reason;
  };
  const std::vector<Row> rows = {
      {"no token", "/websockify", 400, "missing"},
      {"unknown token", "/websockify?token=no-such-console-5e21", 403, "unknown"},
      {"a source keyboard the console does not allow",
       "/websockify?token=fixed-source-c0de&src-type=1", 400, "source_not_allowed"},
      {"expired JWT", "/websockify?token=" + sign(JWT_ALG_HS256, kSecret, claims(now - 60)), 403,
       "expired"},
      {"unsigned JWT", "/websockify?token=" + sign(JWT_ALG_NONE, "", claims(now + 600)), 403,
       "unsigned"},
      {"JWT signed with another key",
       "/websockify?token=" +
           sign(JWT_ALG_HS256, "another secret of thirty-two bytes and more", claims(now + 600)),
       403, "bad_signature"},
      {"malformed JWT", "/websockify?token=eyJhbGciOg.e30.c2ln", 403, "malformed"},
  };
  ASSERT_EQ(startProxy("fixed-source-c0de: " + tcpTarget(server) + " allow-src-type=0\n",
                       {"--jwt-key=" + dir_.path() + "/jwt.key"}),
            "");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WebRfbClient client;
    unsigned status = 0;
    EXPECT_NE(client.open(webPort_, row.target, &status), "");
    EXPECT_EQ(status, row.status);
  }
  EXPECT_EQ(server.connections(), 0u);
  auto [status, text] = httpGet(webPort_, "/metrics");
  ASSERT_EQ(status, 200u);
  for (const Row& row : rows) {
    EXPECT_EQ(metric(text, "token_refusals_total", "reason=\"" + row.reason + "\""), 1u)
        << row.reason << "\n"
        << text;
    const std::string token = row.target.substr(row.target.find('=') + 1);
    if (row.target.find('=') != std::string::npos) {
      EXPECT_EQ(proxy_.log().find(token.substr(0, token.find('&'))), std::string::npos);
    }
  }
  EXPECT_TRUE(proxy_.waitForLog("token " + tokenHash("no-such-console-5e21"))) << proxy_.log();
  // A good token still works.
  WebRfbClient good;
  ASSERT_EQ(
      good.open(webPort_, "/websockify?token=" + sign(JWT_ALG_HS256, kSecret, claims(now + 600))),
      "");
  EXPECT_EQ(good.handshake(), "") << proxy_.log();
  EXPECT_EQ(server.connections(), 1u);
}

// SIGHUP re-reads the targets: the open session goes on with its console,
// a token added works, and a broken file keeps the table in use.
TEST_F(ProxyWebTest, SighupReloadsTheTargetsAndTheSessionsGoOn) {
  FakeVncServer first, second;
  ASSERT_EQ(startProxy("first-console-1a: " + tcpTarget(first) + "\n"), "");
  WebRfbClient open;
  ASSERT_EQ(open.open(webPort_, "/websockify?token=first-console-1a"), "");
  ASSERT_EQ(open.handshake(), "");

  dir_.write("targets", "second-console-2b: " + tcpTarget(second) + "\n");
  ::kill(proxy_.pid(), SIGHUP);
  ASSERT_TRUE(proxy_.waitForLog("SIGHUP: reloading")) << proxy_.log();
  ASSERT_TRUE(open.sendKey(true, 'a', 0x1E));
  ASSERT_TRUE(open.sendKey(false, 'a', 0x1E));
  EXPECT_TRUE(first.waitForBytes(0, 24)) << proxy_.log();
  WebRfbClient added;
  ASSERT_EQ(added.open(webPort_, "/websockify?token=second-console-2b"), "") << proxy_.log();
  EXPECT_EQ(added.handshake(), "") << proxy_.log();
  WebRfbClient removed;
  unsigned status = 0;
  EXPECT_NE(removed.open(webPort_, "/websockify?token=first-console-1a", &status), "");
  EXPECT_EQ(status, 403u);

  dir_.write("targets", "this line has no target\n");
  ::kill(proxy_.pid(), SIGHUP);
  ASSERT_TRUE(proxy_.waitForLog("SIGHUP: reloading", 2)) << proxy_.log();
  ASSERT_TRUE(proxy_.waitForLog("targets:1:")) << proxy_.log();
  WebRfbClient kept;
  ASSERT_EQ(kept.open(webPort_, "/websockify?token=second-console-2b"), "") << proxy_.log();
  EXPECT_EQ(kept.handshake(), "") << proxy_.log();
  EXPECT_EQ(first.connections(), 1u);
  EXPECT_EQ(second.connections(), 2u);
  EXPECT_EQ(proxy_.stop(SIGTERM), 0);
}

// /metrics, here on its own listener, counts what was typed: every
// extended key event a keystroke, keysym-only events apart, and the
// bytes; /healthz answers on both listeners.
TEST_F(ProxyWebTest, MetricsAgreeWithTheKeysTyped) {
  FakeVncServer server;
  ASSERT_EQ(startProxy("metrics-console-3c: " + tcpTarget(server) + "\n",
                       {"--metrics-listen=127.0.0.1:0"}),
            "");
  const uint16_t metricsPort = proxy_.loggedPort("metrics listening on ");
  ASSERT_NE(metricsPort, 0) << proxy_.log();
  EXPECT_EQ(httpGet(webPort_, "/healthz").first, 200u);
  EXPECT_EQ(httpGet(metricsPort, "/healthz").first, 200u);
  WebRfbClient client;
  ASSERT_EQ(client.open(webPort_, "/websockify?token=metrics-console-3c"), "");
  ASSERT_EQ(client.handshake(), "");
  const std::vector<std::pair<uint32_t, uint32_t>> keys = {{'a', 0x1E}, {'s', 0x1F}, {'d', 0x20}};
  for (auto [keysym, keycode] : keys) {
    ASSERT_TRUE(client.sendKey(true, keysym, keycode));
    ASSERT_TRUE(client.sendKey(false, keysym, keycode));
  }
  ASSERT_TRUE(client.send(std::string{4, 1, 0, 0, 0, 0, 0, 'x'}));
  ASSERT_TRUE(client.send(std::string{4, 0, 0, 0, 0, 0, 0, 'x'}));
  const size_t sent = keys.size() * 2 * 12 + 2 * 8;
  ASSERT_TRUE(server.waitForBytes(0, sent)) << proxy_.log();
  auto [status, text] = httpGet(metricsPort, "/metrics");
  ASSERT_EQ(status, 200u);
  EXPECT_EQ(metric(text, "keystrokes_total"), keys.size() * 2) << text;
  EXPECT_EQ(metric(text, "keysym_only_events_total"), 2u) << text;
  EXPECT_EQ(metric(text, "sessions_open"), 1u) << text;
  EXPECT_EQ(metric(text, "handles_in_use"), 1u) << text;
  // After the handshake's ClientInit, the client's bytes are the messages.
  EXPECT_EQ(metric(text, "bytes_total", "client_to_server"), sent) << text;
  EXPECT_EQ(metric(text, "bytes_total", "server_to_client"), 0u) << text;

  // A scraper's connection kept open for its next request does not hold
  // the proxy past its sessions on SIGTERM.
  net::io_context context;
  tcp::socket keptOpen = connectBounded(context, metricsPort);
  http::request<http::empty_body> request{http::verb::get, "/healthz", 11};
  request.set(http::field::host, "127.0.0.1");
  http::write(keptOpen, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(keptOpen, buffer, response);
  EXPECT_EQ(response.result_int(), 200u);
  EXPECT_EQ(proxy_.stop(SIGTERM), 0) << proxy_.log();
}

// A session whose client sends nothing for --idle-timeout ends, its
// server's connection with it.
TEST_F(ProxyWebTest, IdleTimeoutEndsAQuietSession) {
  FakeVncServer server;
  ASSERT_EQ(startProxy("idle-console-4d: " + tcpTarget(server) + "\n", {"--idle-timeout=1"}), "");
  WebRfbClient client;
  ASSERT_EQ(client.open(webPort_, "/websockify?token=idle-console-4d"), "");
  ASSERT_EQ(client.handshake(), "");
  EXPECT_TRUE(server.waitForClose(0)) << proxy_.log();
  EXPECT_TRUE(client.waitForClose());
  EXPECT_TRUE(proxy_.waitForLog("the client sent nothing for 1 s")) << proxy_.log();
}

// What the browser is told when its console cannot be reached through the
// proxy: an RFB failure with the reason, which noVNC shows.
TEST_F(ProxyWebTest, AConsoleThatCannotBeReachedIsAnRfbFailureWithItsReason) {
  FakeVncServer veNCryptOnly(ServerScript{.securityTypes = {19}});
  const uint16_t nothing = freePort();
  ASSERT_EQ(startProxy("down-5e: 127.0.0.1:" + std::to_string(nothing) +
                       "\nvencrypt-6f: " + tcpTarget(veNCryptOnly) + "\n"),
            "");
  struct Row {
    std::string token, reason;
  };
  const std::vector<Row> rows = {
      {"down-5e", "refused: roravuze-vncproxy: cannot reach the VNC server at 127.0.0.1:" +
                      std::to_string(nothing) + ": Connection refused"},
      {"vencrypt-6f",
       "refused: roravuze-vncproxy: the VNC server offers only security types that cannot be "
       "relayed (VeNCrypt); give --server-ca to reach it through VeNCrypt"},
  };
  for (const Row& row : rows) {
    WebRfbClient client;
    ASSERT_EQ(client.open(webPort_, "/websockify?token=" + row.token), "");
    EXPECT_EQ(client.handshake(), row.reason);
  }
}

// A browser's session, its server's bytes relayed and keys typed, holds
// less than 300 KiB of the proxy's memory: the relay's buffer, the first
// part of the client's, and the WebSocket's state.
TEST_F(ProxyWebTest, AWebSocketSessionTakesUnder300KiB) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer pads and quarantines every block: the proxy's memory is not "
                  "its own here";
#endif
  constexpr uint64_t kPush = 1 << 20;
  constexpr int kSessions = 30;
  FakeVncServer server({.pushBytes = kPush});
  ASSERT_EQ(startProxy("memory-console-8b: " + tcpTarget(server) + "\n"), "");
  const auto session = [&](WebRfbClient& client) {
    ASSERT_EQ(client.open(webPort_, "/websockify?token=memory-console-8b"), "");
    ASSERT_EQ(client.handshake(), "") << proxy_.log();
    ASSERT_TRUE(client.skip(kPush));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(client.sendKey(i % 2 == 0, 'a', 0x1E));
  };
  // What the first session alone sets up (the listener's and the
  // library's first use) is not a session's.
  {
    WebRfbClient first;
    session(first);
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(server.waitForClose(0)) << proxy_.log();
  const long before = proxy_.residentKiB();
  std::vector<WebRfbClient> clients(kSessions);
  for (WebRfbClient& client : clients) {
    session(client);
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(server.waitForBytes(kSessions, 20 * 12)) << proxy_.log();
  const long after = proxy_.residentKiB();
  const long perSession = (after - before) / kSessions;
  std::printf("proxy resident memory: %ld KiB, %ld KiB with %d sessions: %ld KiB a session\n",
              before, after, kSessions, perSession);
  EXPECT_LT(perSession, 300) << "before " << before << " KiB, after " << after << " KiB";
}

// Started by systemd-socket-activate with a socket named "web", the proxy
// takes it for its web listener, binds nothing, and serves a session.
TEST_F(ProxyWebTest, SocketActivationServesASession) {
  if (std::system("command -v systemd-socket-activate >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "systemd-socket-activate is not installed (package systemd)";
  FakeVncServer server;
  dir_.write("targets", "activated-7a: " + tcpTarget(server) + "\n");
  const uint16_t port = freePort();
  ASSERT_EQ(proxy_.launch({"systemd-socket-activate", "--listen=127.0.0.1:" + std::to_string(port),
                           "--fdname=web"},
                          {"--targets=" + targetsFile()}),
            "");
  WebRfbClient client;
  std::string opened;
  // The launcher listens at once, but may not have started yet.
  for (int tries = 0; tries < 100; ++tries) {
    opened = client.open(port, "/websockify?token=activated-7a");
    if (opened.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(opened, "") << proxy_.log();
  ASSERT_EQ(client.handshake(), "") << proxy_.log();
  ASSERT_TRUE(client.sendKey(true, 'a', 0x1E));
  EXPECT_TRUE(server.waitForBytes(0, 12)) << proxy_.log();
  EXPECT_TRUE(proxy_.waitForLog("web listening on 127.0.0.1:" + std::to_string(port)))
      << proxy_.log();
  EXPECT_EQ(proxy_.stop(SIGTERM), 0) << proxy_.log();
  EXPECT_EQ(server.held(0), std::vector<std::string>{});
}

// Started without keyboard tables (no --country) the proxy says that its
// handles change no key, as the tool does; with them it does not. Under
// --log-format json every line is one JSON object.
TEST(ProxyStartTest, WarnsWhenItsHandlesChangeNoKeyAndWritesJsonWhenAsked) {
  struct Row {
    std::vector<std::string> args;
    bool warned, json;
  };
  const std::vector<Row> rows = {
      {{}, true, false},
      {{"--country=81"}, false, false},
      {{"--log-format=json"}, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.empty() ? "no options" : row.args[0]);
    ProxyProcess proxy;
    std::vector<std::string> args = {"--server=localhost:5900", "--web-listen=127.0.0.1:0"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    ASSERT_EQ(proxy.start(args), "");
    ASSERT_NE(proxy.loggedPort("web listening on "), 0) << proxy.log();
    EXPECT_EQ(proxy.stop(SIGTERM), 0);
    const std::string log = proxy.log();
    EXPECT_EQ(log.find("the sessions' handles can change no key") != std::string::npos, row.warned)
        << log;
    std::istringstream lines(log);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      EXPECT_EQ(line.starts_with("{\"time\":\""), row.json) << line;
    }
    EXPECT_GE(count, 3);
  }
}

}  // namespace
}  // namespace roravuze::vncproxy::testing
