// SPDX-License-Identifier: MIT
// One client's session: the connection to the VNC server, the handshake
// relayed, then the client's messages read by length (keystrokes through
// the session's handle) and the server's bytes relayed untouched.
//
// A session runs in-process on any executor: make a ProxyContext (a
// HandlePool, a ProxyMetrics, the timeouts), a ClientStream for the client
// (makeTcpClientStream() over a connected socket, or any other stream), a
// SessionPlan naming the server and the handle settings, then
// co_spawn(session->run()) with the session held in a shared_ptr.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client_messages.h"
#include "client_stream.h"
#include "handle_pool.h"
#include "proxy_metrics.h"
#include "rfb_handshake.h"
#include "server_stream.h"
#include "session_keys.h"
#include "session_target.h"

namespace roravuze::vncproxy {

struct ProxyContext {
  HandlePool& handles;
  ProxyMetrics& metrics;
  uint16_t country = 0;  // the system's, for the key path
  bool explain = false;
  // TLS toward VNC servers that offer VeNCrypt (--server-ca); null: none.
  boost::asio::ssl::context* serverTls = nullptr;
  // Everything from the client's arrival to its handle: the connect to the
  // server, the handshake both ways (ServerInit included) and a refusal.
  std::chrono::seconds handshakeTimeout{60};
  // A write to either side that has not completed by then ends the session.
  std::chrono::seconds writeTimeout{60};
  // A session whose client sent nothing for this long ends; 0: never.
  std::chrono::seconds idleTimeout{0};
  // Unfinished handshakes one client address may have at once.
  unsigned handshakesPerAddress = 10;
  std::map<std::string, unsigned, std::less<>> handshaking = {};
};

// How a session ended: which side, the error of the call that saw it (if
// one did), and the words for the log; `refusal` when it ended in the
// handshake, for the metrics.
struct SessionEnd {
  enum class Side : uint8_t { Client, Server, Proxy };
  Side side = Side::Proxy;
  boost::system::error_code error;
  std::string why;
  std::optional<HandshakeRefusal> refusal;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  // The pipe the server's bytes are spliced through between two plain
  // sockets: kernel memory, large, for throughput.
  static constexpr std::size_t kRelayBuffer = 256 * 1024;
  // The buffer they are copied through to a WebSocket or TLS client, a
  // frame a read: 1.7 to 2.8 GB/s on loopback, 2.3 with 128 KiB and 2.9
  // with 256 KiB, at a quarter of the memory.
  static constexpr std::size_t kCopyBuffer = 64 * 1024;
  // The client's messages are read into this many bytes at first; a longer
  // fixed part (a SetEncodings of over 1,023 encodings) grows the buffer to
  // its length, at most kLongestFixedPart.
  static constexpr std::size_t kFirstInputBuffer = 4 * 1024;
  // What the session writes to the server from one read of the client,
  // host events included, before it writes them: a SetEncodings of 65535
  // encodings fits, and a key's most host events always do.
  static constexpr std::size_t kOutputBuffer = kLongestFixedPart;
  // A session that ends inside a ClientCutText's text completes the text
  // with zero bytes up to this many, so that the releases can follow.
  static constexpr std::size_t kMostCutTextPadding = kOutputBuffer;

  // CLIENT_ADDRESS is the browser's as the log names it (a forwarded one
  // under --trust-forwarded); the per-address handshake cap counts it.
  Session(boost::asio::any_io_executor executor, std::unique_ptr<ClientStream> client,
          SessionPlan plan, ProxyContext& context, uint64_t id, std::string clientAddress);
  ~Session();

  // A session that only tells its client why it cannot go on (an RFB
  // failure with REASON), as run() does then.
  void refuseWith(std::string reason) { refusal_ = std::move(reason); }

  // The whole session, from the client's arrival to its end log line.
  boost::asio::awaitable<void> run();

  // Ends the session as if the client had gone: the server is sent the
  // releases of the keys it holds, and the handle is closed. What it does
  // depends on the phase: before the session is ready both sides close at
  // once; while relaying the releases are still sent; afterwards nothing.
  void stop();

 private:
  enum class Phase : uint8_t { Handshake, Relaying, Ending };
  using Step = std::optional<SessionEnd>;  // empty: go on

  boost::asio::awaitable<Step> connectAndHandshake();
  // Until the deadline timer is cancelled: past AFTER, both sides close.
  void armDeadline(std::chrono::seconds after);
  void closeBoth();
  boost::asio::awaitable<Step> handshake();
  boost::asio::awaitable<Step> securityV3_3();
  boost::asio::awaitable<Step> relayRefusal();
  boost::asio::awaitable<Step> securityV3_7();
  boost::asio::awaitable<Step> throughVeNCrypt();
  boost::asio::awaitable<Step> authenticate(uint8_t type, bool serverSendsResult);
  boost::asio::awaitable<Step> initialisation();
  boost::asio::awaitable<SessionEnd> clientToServer();
  boost::asio::awaitable<SessionEnd> serverToClient();
  boost::asio::awaitable<SessionEnd> watchdog();
#if defined(__linux__)
  // A pipe for splice, closed with the session.
  struct Pipe {
    int out = -1, in = -1;
    bool open(std::size_t size) {
      int fds[2];
      if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
      out = fds[0];
      in = fds[1];
      ::fcntl(in, F_SETPIPE_SZ, static_cast<int>(size));
      return true;
    }
    ~Pipe() {
      if (out >= 0) ::close(out);
      if (in >= 0) ::close(in);
    }
  };
  boost::asio::awaitable<SessionEnd> spliceServerToClient(Pipe& pipe);
#endif
  // The sides' reads and writes; false on any error, or once the session
  // was cut off by its deadline or a stop.
  boost::asio::awaitable<bool> clientRead(void* data, std::size_t length);
  boost::asio::awaitable<bool> clientWrite(const void* data, std::size_t length);
  boost::asio::awaitable<bool> clientWrite(const std::vector<uint8_t>& bytes) {
    auto result = co_await clientWrite(bytes.data(), bytes.size());
    co_return result;
  }
  boost::asio::awaitable<bool> serverRead(void* data, std::size_t length);
  boost::asio::awaitable<bool> serverReadReason(std::string& reason);
  boost::asio::awaitable<bool> pass(bool fromServer, void* data, std::size_t length);
  boost::asio::awaitable<bool> writeToServer(const void* data, std::size_t length);
  boost::asio::awaitable<bool> writeToServer(const std::vector<uint8_t>& bytes) {
    auto result = co_await writeToServer(bytes.data(), bytes.size());
    co_return result;
  }
  boost::asio::awaitable<void> refuse(const std::string& reason);
  void onMessage(const struct ClientMessage& message, std::span<const uint8_t> bytes,
                 std::vector<uint8_t>& out);
  void leaveHandshake();
  void log(const std::string& text) const;

  std::unique_ptr<ClientStream> client_;
  ServerStream server_;
  SessionPlan plan_;
  ProxyContext& context_;
  uint64_t id_;
  std::string address_;  // the client's, as counted and logged
  std::optional<std::string> refusal_;
  Phase phase_ = Phase::Handshake;
  RfbVersion version_ = RfbVersion::V3_8;
  bool inHandshake_ = false;  // counted in context_.handshaking
  bool cutOff_ = false;       // the deadline or a stop closed both sides
  std::optional<uint16_t> handle_;
  std::optional<SessionKeys> keys_;
  bool keysymOnlyNoted_ = false;
  bool refusedKeycodeNoted_ = false;
  bool asksExtendedKeys_ = false;  // its last SetEncodings lists them
  bool stopping_ = false;
  // When the write in progress to each side began, and when the client
  // last sent anything; the watchdog ends the session when a write has gone
  // on for the write timeout, or the client was quiet for the idle timeout.
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> serverWriteSince_, clientWriteSince_;
  Clock::time_point clientInputAt_ = Clock::now();
  // A write to the server ended part way: the stream can take no more.
  bool serverStreamCut_ = false;
  // Text bytes of a ClientCutText the server still expects, as of the last
  // write to it that completed: the releases can follow only after them.
  uint64_t cutTextOwed_ = 0;
  boost::asio::steady_timer watchdogTimer_;
  boost::asio::steady_timer deadlineTimer_;
  bool deadlineHit_ = false;
};

}  // namespace roravuze::vncproxy
