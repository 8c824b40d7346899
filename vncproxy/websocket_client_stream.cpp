// SPDX-License-Identifier: MIT
// The WebSocket client stream: the payload of binary messages read as one
// byte stream, each write one binary message.
#include "websocket_client_stream.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "bounded_close.h"

namespace roravuze::vncproxy {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
using net::ip::tcp;
constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);

template <class Socket>
class WebSocketClientStream final : public ClientStream {
 public:
  WebSocketClientStream(Socket socket, std::string_view kind)
      : socket_(std::move(socket)), kind_(kind) {
    socket_.binary(true);
    // A write is one frame. Beast would cut it into frames of its 4 KiB
    // write buffer, a write each: the server's bytes went at 1.1 GB/s so,
    // 2.9 GB/s as one frame (64 KiB reads: 1.7 to 2.8).
    socket_.auto_fragment(false);
    boost::system::error_code ignored;
    peer_ = beast::get_lowest_layer(socket_).socket().remote_endpoint(ignored);
  }

  net::awaitable<ReadResult> readSome(std::span<uint8_t> buffer) override {
    // An empty frame gives no byte: the next one is read. Each turn takes a
    // frame from the network, so the peer's bytes bound the turns.
    for (;;) {
      auto [error, size] =
          co_await socket_.async_read_some(net::buffer(buffer.data(), buffer.size()), kNoThrow);
      if (error) co_return ReadResult{error, 0};
      if (socket_.got_text()) co_return ReadResult{net::error::operation_not_supported, 0};
      if (size > 0 || buffer.empty()) co_return ReadResult{{}, size};
    }
  }

  net::awaitable<boost::system::error_code> write(std::span<const uint8_t> bytes) override {
    auto [error, size] =
        co_await socket_.async_write(net::buffer(bytes.data(), bytes.size()), kNoThrow);
    co_return error;
  }

  tcp::socket* rawSocket() override { return nullptr; }
  const tcp::endpoint& peer() const override { return peer_; }

  net::awaitable<void> close(std::chrono::milliseconds bound) override {
    co_await closeWithin(bound, closeHandshake(), [this] {
      boost::system::error_code ignored;
      beast::get_lowest_layer(socket_).socket().close(ignored);
    });
  }

  void cancel() override { beast::get_lowest_layer(socket_).cancel(); }
  std::string_view kind() const override { return kind_; }

 private:
  // A browser that closed first has had its answer: nothing more to send.
  net::awaitable<void> closeHandshake() {
    if (!socket_.is_open()) co_return;
    co_await socket_.async_close(beast::websocket::close_code::normal, kNoThrow);
  }

  Socket socket_;
  std::string_view kind_;
  tcp::endpoint peer_;
};

}  // namespace

std::unique_ptr<ClientStream> makeWebSocketClientStream(PlainWebSocket socket) {
  return std::make_unique<WebSocketClientStream<PlainWebSocket>>(std::move(socket), "websocket");
}

std::unique_ptr<ClientStream> makeWebSocketClientStream(SecureWebSocket socket) {
  return std::make_unique<WebSocketClientStream<SecureWebSocket>>(std::move(socket),
                                                                  "websocket+tls");
}

}  // namespace roravuze::vncproxy
