// SPDX-License-Identifier: MIT
// The scripted RFB server: a thread a connection, blocking sockets.
#include "fake_vnc_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "server_keys.h"
#include "socket_io.h"

namespace roravuze::vncproxy::testing {
namespace {

void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

FakeVncServer::FakeVncServer(ServerScript script) : script_(std::move(script)) {
  if (!script_.unixPath.empty()) {
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    script_.unixPath.copy(local.sun_path, sizeof local.sun_path - 1);
    ::unlink(script_.unixPath.c_str());
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::listen(listenFd_, 256);
    acceptor_ = std::thread([this] { acceptLoop(); });
    return;
  }
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listenFd_, 256);
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeVncServer::~FakeVncServer() {
  stopping_ = true;
  ::shutdown(listenFd_, SHUT_RDWR);
  acceptor_.join();
  ::close(listenFd_);
  if (!script_.unixPath.empty()) ::unlink(script_.unixPath.c_str());
  {
    std::lock_guard lock(mutex_);
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& server : servers_) server.join();
  for (int fd : fds_) ::close(fd);
}

void FakeVncServer::acceptLoop() {
  for (;;) {
    pollfd waiting{listenFd_, POLLIN, 0};
    if (::poll(&waiting, 1, 100) < 0 || stopping_) return;
    if ((waiting.revents & POLLIN) == 0) continue;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard lock(mutex_);
    connections_.push_back(std::make_unique<Connection>());
    fds_.push_back(fd);
    Connection& connection = *connections_.back();
    servers_.emplace_back([this, fd, &connection] { serve(fd, connection); });
    changed_.notify_all();
  }
}

void FakeVncServer::serve(int fd, Connection& connection) {
  auto finish = [&] {
    std::lock_guard lock(mutex_);
    connection.closed = true;
    changed_.notify_all();
  };
  if (script_.closeAtAccept) {
    ::shutdown(fd, SHUT_RDWR);
    return finish();
  }
  char version[12];
  if (!sendAll(fd, script_.version.data(), script_.version.size()) ||
      !readAll(fd, version, sizeof version)) {
    return finish();
  }
  bool v33 = std::memcmp(version, "RFB 003.003\n", 12) == 0;
  std::vector<uint8_t> out;
  if (script_.securityTypes.empty()) {
    if (v33) {
      put32(out, 0);
    } else {
      out.push_back(0);
    }
    if (!script_.refusalWithoutReason) {
      put32(out, static_cast<uint32_t>(script_.refusal.size()));
      out.insert(out.end(), script_.refusal.begin(), script_.refusal.end());
    }
    sendAll(fd, out.data(), out.size());
    if (script_.refusalWithoutReason) ::shutdown(fd, SHUT_RDWR);
    return finish();
  }
  uint8_t chosen = script_.securityTypes[0];
  if (v33 && script_.v33Type != 0) {
    put32(out, script_.v33Type);
    sendAll(fd, out.data(), out.size());
    return finish();
  }
  if (v33) {
    put32(out, chosen);
    if (!sendAll(fd, out.data(), out.size())) return finish();
  } else {
    out.push_back(static_cast<uint8_t>(script_.securityTypes.size()));
    out.insert(out.end(), script_.securityTypes.begin(), script_.securityTypes.end());
    if (!sendAll(fd, out.data(), out.size()) || !readAll(fd, &chosen, 1)) return finish();
  }
  if (chosen == 2) {
    std::vector<uint8_t> response(16);
    if (!sendAll(fd, kChallenge, sizeof kChallenge) || !readAll(fd, response.data(), 16)) {
      return finish();
    }
    {
      std::lock_guard lock(mutex_);
      connection.authResponse = response;
    }
  }
  bool v37 = std::memcmp(version, "RFB 003.007\n", 12) == 0;
  if (chosen == 2 || (!v33 && !v37)) {
    out.clear();
    put32(out, script_.vncAuthResult);
    if (script_.vncAuthResult != 0 && !v33 && !v37) {
      put32(out, 6);
      out.insert(out.end(), {'w', 'r', 'o', 'n', 'g', '!'});
    }
    if (!sendAll(fd, out.data(), out.size()) || script_.vncAuthResult != 0) return finish();
  }
  uint8_t clientInit = 0;
  if (!readAll(fd, &clientInit, 1)) return finish();
  if (script_.stallBeforeServerInit) {
    while (!stopping_ && ::recv(fd, &clientInit, 1, 0) > 0) {
    }
    return finish();
  }
  // ServerInit: 640x480, a 32-bit pixel format, the name "fake".
  out.assign({0x02, 0x80, 0x01, 0xE0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0});
  put32(out, 4);
  out.insert(out.end(), {'f', 'a', 'k', 'e'});
  if (!sendAll(fd, out.data(), out.size())) return finish();

  std::thread pusher;
  if (script_.pushBytes > 0) {
    pusher = std::thread([this, fd, &connection] {
      std::vector<uint8_t> block(64 * 1024, 0xAB);
      while (connection.pushed < script_.pushBytes && !stopping_) {
        size_t size = static_cast<size_t>(
            std::min<uint64_t>(block.size(), script_.pushBytes - connection.pushed));
        ssize_t sent = ::send(fd, block.data(), size, MSG_NOSIGNAL);
        if (sent <= 0) return;
        connection.pushed += static_cast<uint64_t>(sent);
      }
    });
  }
  if (script_.stopReading) {
    // Waits for the proxy to close; the bytes stay unread in the socket.
    for (pollfd waiting{fd, POLLRDHUP, 0}; !stopping_;) {
      if (::poll(&waiting, 1, 100) > 0 && (waiting.revents & (POLLRDHUP | POLLHUP)) != 0) break;
    }
    return finish();
  }
  uint8_t buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    std::lock_guard lock(mutex_);
    size_t keep =
        std::min(static_cast<size_t>(got),
                 script_.keepBytes - std::min(script_.keepBytes, connection.bytes.size()));
    connection.bytes.insert(connection.bytes.end(), buffer, buffer + keep);
    connection.count += static_cast<uint64_t>(got);
    changed_.notify_all();
  }
  ::shutdown(fd, SHUT_RDWR);
  if (pusher.joinable()) pusher.join();
  finish();
}

std::vector<uint8_t> FakeVncServer::received(size_t index) const {
  std::lock_guard lock(mutex_);
  return index < connections_.size() ? connections_[index]->bytes : std::vector<uint8_t>{};
}

std::vector<uint8_t> FakeVncServer::authResponse(size_t index) const {
  std::lock_guard lock(mutex_);
  return index < connections_.size() ? connections_[index]->authResponse : std::vector<uint8_t>{};
}

uint64_t FakeVncServer::receivedCount(size_t index) const {
  std::lock_guard lock(mutex_);
  return index < connections_.size() ? connections_[index]->count : 0;
}

std::vector<std::string> FakeVncServer::held(size_t index) const {
  return readServerKeys(received(index)).held;
}

uint64_t FakeVncServer::pushed(size_t index) const {
  std::lock_guard lock(mutex_);
  return index < connections_.size() ? connections_[index]->pushed.load() : 0;
}

size_t FakeVncServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

bool FakeVncServer::waitForBytes(size_t index, size_t count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return index < connections_.size() &&
           (connections_[index]->bytes.size() >= count || connections_[index]->closed);
  });
}

bool FakeVncServer::waitForClose(size_t index, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return index < connections_.size() && connections_[index]->closed;
  });
}

}  // namespace roravuze::vncproxy::testing
