// SPDX-License-Identifier: MIT
// A scripted RFB server on a free loopback port for the proxy's tests: it
// answers the handshake as told (version, security types, refusals), then
// records every byte a client sends and can push bytes at it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace roravuze::vncproxy::testing {

struct ServerScript {
  std::string version = "RFB 003.008\n";
  std::vector<uint8_t> securityTypes{1};  // empty: refuse with `refusal`
  std::string refusal = "no entry";
  bool closeAtAccept = false;          // close every connection at once
  uint64_t pushBytes = 0;              // after ServerInit, send this many bytes
  uint8_t vncAuthResult = 0;           // the SecurityResult after VNC Authentication
  bool stallBeforeServerInit = false;  // read ClientInit, then send nothing
  bool stopReading = false;            // after ServerInit, read nothing more
  size_t keepBytes = SIZE_MAX;         // record at most this many, count all
  uint32_t v33Type = 0;                // for 3.3: this type word instead
  std::string unixPath = {};           // listen on this Unix socket, not on TCP
  bool refusalWithoutReason = false;   // refuse, then close before the reason
};

class FakeVncServer {
 public:
  explicit FakeVncServer(ServerScript script = {});
  ~FakeVncServer();
  FakeVncServer(const FakeVncServer&) = delete;
  FakeVncServer& operator=(const FakeVncServer&) = delete;

  uint16_t port() const { return port_; }  // 0 on a Unix socket

  // The keys connection INDEX holds down from what it was sent, as QEMU
  // reads them: "key 1E" for an extended key event's keycode (its low 16
  // bits), "keysym 61" for a keysym-only KeyEvent; empty when none.
  std::vector<std::string> held(size_t index) const;
  // How many bytes connection INDEX got after its ClientInit.
  uint64_t receivedCount(size_t index) const;
  // The bytes connection INDEX (0 first) sent after its ClientInit.
  std::vector<uint8_t> received(size_t index) const;
  // Waits until connection INDEX has sent at least COUNT bytes after its
  // ClientInit, or has closed; false on timeout.
  bool waitForBytes(size_t index, size_t count, int timeoutMs = 10000) const;
  // Waits until connection INDEX has been closed by the proxy.
  bool waitForClose(size_t index, int timeoutMs = 10000) const;
  size_t connections() const;
  // The VNC Authentication response connection INDEX got.
  std::vector<uint8_t> authResponse(size_t index) const;
  // How many of the pushed bytes were written to the proxy so far.
  uint64_t pushed(size_t index) const;

  static constexpr uint8_t kChallenge[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

 private:
  struct Connection {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> authResponse;
    std::atomic<uint64_t> pushed{0};
    uint64_t count = 0;
    bool closed = false;
  };
  void acceptLoop();
  void serve(int fd, Connection& connection);

  ServerScript script_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<std::thread> servers_;
  std::vector<int> fds_;
};

}  // namespace roravuze::vncproxy::testing
