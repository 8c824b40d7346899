// SPDX-License-Identifier: MIT
// roravuze-vncproxy-bench: what the VNC proxy costs on loopback, against
// going straight to the server, in one run: the round trip of a key event
// (median and 99th percentile over 20,000 events), the server-to-client
// throughput of 1 GiB of framebuffer bytes, and the proxy's memory per idle
// and per busy session. The server is a synthetic RFB server of its own.
//
//   roravuze-vncproxy-bench [PROXY]    (default: the build's proxy)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "socket_io.h"

namespace {

using roravuze::vncproxy::testing::readAll;
using roravuze::vncproxy::testing::sendAll;

using Clock = std::chrono::steady_clock;

constexpr int kKeyEvents = 20000;
constexpr uint64_t kPushBytes = uint64_t{1} << 30;
constexpr int kMemorySessions = 50;
constexpr int kThroughputRuns = 5;

void noDelay(int fd) {
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int listenLoopback(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 128);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

int connectLoopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  noDelay(fd);
  return fd;
}

// The synthetic server's part of the handshake: 3.8, None, ServerInit.
bool serverHandshake(int fd) {
  char version[12];
  uint8_t choice = 0, clientInit = 0;
  const uint8_t types[] = {1, 1};
  const uint8_t ok[] = {0, 0, 0, 0};
  uint8_t init[24] = {0x02, 0x80, 0x01, 0xE0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8};
  return sendAll(fd, "RFB 003.008\n", 12) && readAll(fd, version, 12) && sendAll(fd, types, 2) &&
         readAll(fd, &choice, 1) && sendAll(fd, ok, 4) && readAll(fd, &clientInit, 1) &&
         sendAll(fd, init, sizeof init);
}

bool clientHandshake(int fd) {
  char version[12];
  uint8_t types[2], result[4], init[24];
  const uint8_t none = 1, shared = 1;
  return readAll(fd, version, 12) && sendAll(fd, "RFB 003.008\n", 12) && readAll(fd, types, 2) &&
         sendAll(fd, &none, 1) && readAll(fd, result, 4) && sendAll(fd, &shared, 1) &&
         readAll(fd, init, sizeof init);
}

// A synthetic RFB server: each connection either answers every 12-byte
// client message with a Bell (the key round trip), or pushes PUSH bytes.
class SyntheticServer {
 public:
  explicit SyntheticServer(uint64_t push) : push_(push) {
    fd_ = listenLoopback(port_);
    thread_ = std::thread([this] {
      for (;;) {
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        noDelay(client);
        std::thread([this, client] { serve(client); }).detach();
      }
    });
  }
  ~SyntheticServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  uint16_t port() const { return port_; }

 private:
  void serve(int fd) {
    if (serverHandshake(fd)) {
      if (push_ > 0) {
        std::vector<uint8_t> block(256 * 1024, 0x5A);
        for (uint64_t sent = 0; sent < push_;) {
          size_t size = static_cast<size_t>(std::min<uint64_t>(block.size(), push_ - sent));
          if (!sendAll(fd, block.data(), size)) break;
          sent += size;
        }
      } else {
        uint8_t message[12];
        const uint8_t bell = 2;
        while (readAll(fd, message, sizeof message) && sendAll(fd, &bell, 1)) {
        }
      }
    }
    ::close(fd);
  }

  uint64_t push_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

class Proxy {
 public:
  Proxy(const std::string& program, uint16_t serverPort) {
    char path[] = "/tmp/roravuze-vncproxy-bench-XXXXXX";
    int log = ::mkstemp(path);
    logPath_ = path;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(log, STDERR_FILENO);
      std::string server = "--server=127.0.0.1:" + std::to_string(serverPort);
      ::execl(program.c_str(), program.c_str(), "--listen=127.0.0.1:0", server.c_str(),
              "--country=81", "--src-type=0", "--dst-type=5", "--src-cp=932",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(log);
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream in(logPath_);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      size_t at = text.find("listening on 127.0.0.1:");
      if (at != std::string::npos) port_ = static_cast<uint16_t>(std::atoi(text.c_str() + at + 23));
    }
  }
  ~Proxy() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::remove(logPath_.c_str());
  }
  uint16_t port() const { return port_; }
  long residentKiB() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string logPath_;
};

struct Latency {
  double median, p99;
};

// The round trip of a key event: the 'A' key (passed as it is from type 0
// to 5), down and up in turn, each answered by the server.
Latency keyRoundTrip(uint16_t port) {
  int fd = connectLoopback(port);
  std::vector<double> micros;
  if (fd >= 0 && clientHandshake(fd)) {
    for (int i = 0; i < kKeyEvents; ++i) {
      const uint8_t event[12] = {255, 0, 0,   static_cast<uint8_t>(i % 2 == 0), 0, 0, 0, 'a', 0,
                                 0,   0, 0x1E};
      uint8_t bell = 0;
      Clock::time_point start = Clock::now();
      if (!sendAll(fd, event, sizeof event) || !readAll(fd, &bell, 1)) break;
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }
  if (fd >= 0) ::close(fd);
  if (micros.empty()) return {0, 0};
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

// Bytes a second from the server's push to the client.
double throughput(uint16_t port) {
  int fd = connectLoopback(port);
  uint64_t got = 0;
  Clock::time_point start = Clock::now();
  if (fd >= 0 && clientHandshake(fd)) {
    std::vector<uint8_t> buffer(256 * 1024);
    for (ssize_t n; got < kPushBytes && (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
      got += static_cast<uint64_t>(n);
    }
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (fd >= 0) ::close(fd);
  return got < kPushBytes ? 0 : static_cast<double>(got) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string program = argc > 1 ? argv[1] : RORAVUZE_VNCPROXY;

  {
    SyntheticServer server(0);
    Proxy proxy(program, server.port());
    if (proxy.port() == 0) {
      std::fprintf(stderr, "roravuze-vncproxy-bench: the proxy did not start\n");
      return 1;
    }
    Latency straight = keyRoundTrip(server.port());
    Latency through = keyRoundTrip(proxy.port());
    std::printf("key event round trip, %d events: straight median %.1f us, p99 %.1f us\n",
                kKeyEvents, straight.median, straight.p99);
    std::printf(
        "                      through the proxy median %.1f us, p99 %.1f us"
        " (+%.1f us, +%.1f us)\n",
        through.median, through.p99, through.median - straight.median, through.p99 - straight.p99);
  }
  {
    SyntheticServer server(kPushBytes);
    Proxy proxy(program, server.port());
    // The best of several runs each, in turn: on a shared machine the other
    // processes' load is what varies most.
    double straight = 0, through = 0;
    for (int run = 0; run < kThroughputRuns; ++run) {
      straight = std::max(straight, throughput(server.port()));
      through = std::max(through, throughput(proxy.port()));
    }
    std::printf(
        "server to client, 1 GiB, best of %d: straight %.0f MB/s, through the proxy %.0f"
        " MB/s (%.0f%%)\n",
        kThroughputRuns, straight / 1e6, through / 1e6,
        straight > 0 ? 100 * through / straight : 0);
  }
  {
    SyntheticServer idleServer(0);
    Proxy proxy(program, idleServer.port());
    long before = proxy.residentKiB();
    std::vector<int> clients;
    for (int i = 0; i < kMemorySessions; ++i) {
      int fd = connectLoopback(proxy.port());
      if (fd >= 0 && clientHandshake(fd)) clients.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long idle = proxy.residentKiB();
    // Busy: each session types a thousand keys.
    for (int round = 0; round < 1000; ++round) {
      for (int fd : clients) {
        const uint8_t event[12] = {
            255, 0, 0, static_cast<uint8_t>(round % 2 == 0), 0, 0, 0, 'a', 0, 0, 0, 0x1E};
        uint8_t bell = 0;
        sendAll(fd, event, sizeof event);
        readAll(fd, &bell, 1);
      }
    }
    long busy = proxy.residentKiB();
    std::printf(
        "memory, %d sessions: %.0f KiB a session idle, %.0f KiB a session after typing"
        " (proxy alone %ld KiB)\n",
        kMemorySessions, static_cast<double>(idle - before) / kMemorySessions,
        static_cast<double>(busy - before) / kMemorySessions, before);
    for (int fd : clients) ::close(fd);
  }
  return 0;
}
