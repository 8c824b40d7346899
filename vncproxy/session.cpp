// SPDX-License-Identifier: MIT
// A client's session from its arrival to its end: handle, server connection,
// the handshake relayed, then both directions until either side goes.
#include "session.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast/websocket/error.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <variant>

#include "client_messages.h"
#include "internal_interface.h"
#include "present/escaped_text.h"
#include "present/result_names.h"
#include "service_log.h"
#include "target_address.h"

namespace roravuze::vncproxy {
namespace {

using boost::asio::ip::tcp;
namespace present = roravuze::present;
using namespace boost::asio::experimental::awaitable_operators;

// gcc 12 miscompiles `co_return co_await f()`: results go through a local.

// Socket operations report their errors as values: a closed peer is the
// normal end of a session, not an exception.
constexpr auto kNoThrow = boost::asio::as_tuple(boost::asio::use_awaitable);

// The most bytes of a failure reason or a desktop name the proxy reads: a
// longer reason is cut to them, a longer name is a broken server.
constexpr uint32_t kLongestText = 64 * 1024;

// ServerInit up to the desktop name: size, pixel format, name length.
constexpr std::size_t kServerInitFixed = 24;

// The challenge and the response of VNC Authentication.
constexpr std::size_t kVncAuthBlock = 16;

std::string endReasonText(const char* side, const boost::system::error_code& error) {
  if (error == boost::asio::error::eof || error == boost::beast::websocket::error::closed) {
    return std::string(side) + " closed the connection";
  }
  if (error == boost::asio::error::operation_aborted) return "stopped";
  return std::string(side) + ": " + error.message();
}

SessionEnd clientEnd(const boost::system::error_code& error) {
  return {SessionEnd::Side::Client, error, endReasonText("client", error), {}};
}

SessionEnd serverEnd(const boost::system::error_code& error) {
  return {SessionEnd::Side::Server, error, endReasonText("the VNC server", error), {}};
}

SessionEnd ended(SessionEnd::Side side, std::string why,
                 std::optional<HandshakeRefusal> refusal = std::nullopt) {
  return {side, {}, std::move(why), refusal};
}

constexpr auto kClient = SessionEnd::Side::Client;
constexpr auto kServer = SessionEnd::Side::Server;
constexpr auto kProxy = SessionEnd::Side::Proxy;

// How long a stream's own close (a WebSocket close, a TLS close_notify)
// may wait for a peer that does not answer.
constexpr std::chrono::milliseconds kCloseBound{2000};

// The most bytes a message can put in the output: a key its host events,
// any other (a keysym-only KeyEvent too) its fixed part.
std::size_t mostOutput(const ClientMessage& message) {
  if (message.handling == MessageHandling::ExtendedKeyEvent) {
    return keypath::kMaxHostEventsPerKey * kExtendedKeyEventLength;
  }
  return message.fixedLength;
}

const char* versionText(RfbVersion version) {
  switch (version) {
    case RfbVersion::V3_3:
      return "3.3";
    case RfbVersion::V3_7:
      return "3.7";
    case RfbVersion::V3_8:
      return "3.8";
  }
  return "?";
}

}  // namespace

Session::Session(boost::asio::any_io_executor executor, std::unique_ptr<ClientStream> client,
                 SessionPlan plan, ProxyContext& context, uint64_t id, std::string clientAddress)
    : client_(std::move(client)),
      server_(executor),
      plan_(std::move(plan)),
      context_(context),
      id_(id),
      address_(std::move(clientAddress)),
      watchdogTimer_(executor),
      deadlineTimer_(executor) {
  context_.metrics.sessionOpened();
}

Session::~Session() {
  leaveHandshake();
  context_.metrics.sessionClosed();
}

void Session::log(const std::string& text) const {
  logEvent(LogFields{text, id_, address_, plan_.tokenHash});
}

void Session::leaveHandshake() {
  if (!inHandshake_) return;
  inHandshake_ = false;
  auto counted = context_.handshaking.find(address_);
  if (counted != context_.handshaking.end() && --counted->second == 0) {
    context_.handshaking.erase(counted);
  }
}

void Session::closeBoth() {
  cutOff_ = true;
  client_->cancel();
  server_.close();
}

void Session::stop() {
  stopping_ = true;
  switch (phase_) {
    case Phase::Handshake:
      // Nothing is held yet: both sides go at once.
      closeBoth();
      return;
    case Phase::Relaying:
      // The watchdog ends the relay, so that the releases still reach the
      // server.
      watchdogTimer_.cancel();
      return;
    case Phase::Ending:
      // The releases are under way, bounded by the deadline.
      return;
  }
}

boost::asio::awaitable<bool> Session::clientRead(void* data, std::size_t length) {
  if (cutOff_) co_return false;
  auto error = co_await readExact(*client_, std::span(static_cast<uint8_t*>(data), length));
  co_return !error && !cutOff_;
}

boost::asio::awaitable<bool> Session::clientWrite(const void* data, std::size_t length) {
  if (cutOff_) co_return false;
  clientWriteSince_ = Clock::now();
  auto error = co_await client_->write(std::span(static_cast<const uint8_t*>(data), length));
  clientWriteSince_.reset();
  co_return !error && !cutOff_;
}

boost::asio::awaitable<bool> Session::serverRead(void* data, std::size_t length) {
  if (cutOff_) co_return false;
  auto error = co_await server_.readExact(std::span(static_cast<uint8_t*>(data), length));
  co_return !error && !cutOff_;
}

// A failure reason: its length, then its text, as the log and the client
// get it: escaped and cut, its first kLongestText bytes when longer (the
// connection ends after it, so the rest is not waited for).
boost::asio::awaitable<bool> Session::serverReadReason(std::string& reason) {
  uint8_t lengthBytes[4];
  if (!co_await serverRead(lengthBytes, sizeof lengthBytes)) co_return false;
  uint32_t length = readU32(lengthBytes);
  std::string text(std::min(length, kLongestText), '\0');
  if (!co_await serverRead(text.data(), text.size())) co_return false;
  // QEMU counts a C string's terminator in the length: trailing NUL bytes
  // are no part of the reason's text.
  if (length <= kLongestText) text.erase(text.find_last_not_of('\0') + 1);
  reason = present::escapedMessage(text);
  if (length > kLongestText) {
    reason +=
        " [the first " + std::to_string(kLongestText) + " of " + std::to_string(length) + " bytes]";
  }
  co_return true;
}

// Reads LENGTH bytes from one side and writes them to the other.
boost::asio::awaitable<bool> Session::pass(bool fromServer, void* data, std::size_t length) {
  if (fromServer) {
    if (!co_await serverRead(data, length)) co_return false;
    auto result = co_await clientWrite(data, length);
    co_return result;
  }
  if (!co_await clientRead(data, length)) co_return false;
  auto result = co_await writeToServer(data, length);
  co_return result;
}

boost::asio::awaitable<bool> Session::writeToServer(const void* data, std::size_t length) {
  if (cutOff_) co_return false;
  serverWriteSince_ = Clock::now();
  ReadResult written = co_await server_.write(std::span(static_cast<const uint8_t*>(data), length));
  serverWriteSince_.reset();
  if (written.error && written.size > 0) serverStreamCut_ = true;
  co_return !written.error && !cutOff_;
}

boost::asio::awaitable<void> Session::run() {
  if (refusal_) {
    log("connected over " + std::string(client_->kind()));
  } else {
    const HandleSettings& h = plan_.handle;
    log("connected over " + std::string(client_->kind()) + ", VNC server " +
        addressText(plan_.target.address) + ", keyboard type " + std::to_string(h.srcType) +
        " to " + std::to_string(h.dstType) + ", code page " + std::to_string(h.srcCp) + " to " +
        std::to_string(h.dstCp));
  }
  std::string refusal;
  unsigned& handshakes = context_.handshaking[address_];
  if (refusal_) {
    refusal = *refusal_;
  } else if (context_.handles.full()) {
    refusal = "all " + std::to_string(HandlePool::kHandles) + " filter handles are in use";
    context_.metrics.handshakeRefused(HandshakeRefusal::kNoHandle);
  } else if (handshakes >= context_.handshakesPerAddress) {
    refusal = std::to_string(handshakes) + " handshakes from " + address_ +
              " are under way, the most one address may have";
  } else {
    ++handshakes;
    inHandshake_ = true;
  }
  if (!inHandshake_ && handshakes == 0) context_.handshaking.erase(address_);
  if (!refusal.empty()) {
    log("refused: " + refusal);
    armDeadline(context_.handshakeTimeout);
    co_await refuse("roravuze-vncproxy: " + refusal);
    deadlineTimer_.cancel();
    co_await client_->close(kCloseBound);
    log("ended: refused");
    co_return;
  }

  armDeadline(context_.handshakeTimeout);
  Step failed = co_await connectAndHandshake();
  deadlineTimer_.cancel();
  if (deadlineHit_) {
    failed = ended(kProxy,
                   "the handshake took longer than " +
                       std::to_string(context_.handshakeTimeout.count()) + " s",
                   HandshakeRefusal::kTimeout);
  }
  leaveHandshake();
  SessionEnd end;
  if (failed) {
    end = std::move(*failed);
    if (end.refusal) context_.metrics.handshakeRefused(*end.refusal);
  } else {
    phase_ = Phase::Relaying;
    keys_.emplace(*handle_, context_.country, context_.explain,
                  [this](const std::string& line) { log(line); });
    keys_->observeKeystrokes([&metrics = context_.metrics](const keypath::KeyOutcome& outcome) {
      metrics.keystroke(outcome.result, outcome.decision.rule);
    });
    clientInputAt_ = Clock::now();
    auto first = co_await (clientToServer() || serverToClient() || watchdog());
    end = std::visit([](auto& value) { return std::move(value); }, first);
    phase_ = Phase::Ending;
    std::vector<uint8_t> releases;
    keys_->releaseAll(releases);
    if (!releases.empty()) {
      // Releases cannot follow a message cut part way: the server would
      // read them as its rest. Then closing the connection is all the
      // proxy can do, and the server's handling of a closed connection
      // decides what its keys become.
      if (serverStreamCut_) {
        end.why += "; the releases of the keys the server holds could not be sent";
      } else if (cutTextOwed_ > kMostCutTextPadding) {
        end.why +=
            "; the releases of the keys the server holds could not be sent: the client "
            "ended inside a ClientCutText with " +
            std::to_string(cutTextOwed_) + " bytes of its text to come";
      } else {
        // The server reads the rest of the text first: zeros, then the
        // releases.
        releases.insert(releases.begin(), static_cast<std::size_t>(cutTextOwed_), 0);
        armDeadline(context_.writeTimeout);
        bool sent = co_await writeToServer(releases);
        deadlineTimer_.cancel();
        if (!sent || deadlineHit_) {
          end.why += "; the VNC server did not take the releases of the keys it holds";
        }
      }
    }
  }
  phase_ = Phase::Ending;
  server_.close();
  if (!cutOff_) {
    co_await client_->close(kCloseBound);
  } else {
    co_await client_->close(std::chrono::milliseconds(0));
  }
  std::string summary = end.why;
  if (keys_) {
    summary += "; RFB " + std::string(versionText(version_)) + ", " +
               std::to_string(keys_->translatedCount()) + " extended key events translated, " +
               std::to_string(keys_->keysymOnlyCount()) + " keysym-only key events passed";
  }
  if (handle_) {
    context_.handles.close(*handle_);
    context_.metrics.handleClosed();
    summary += "; handle " + std::to_string(*handle_) + " closed";
  }
  log("ended: " + summary);
}

void Session::armDeadline(std::chrono::seconds after) {
  // The timer closes both sides, which ends every operation on them; it
  // holds the session weakly, as its handler may run after the session.
  deadlineTimer_.expires_after(after);
  deadlineTimer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
    std::shared_ptr<Session> self = weak.lock();
    if (error || !self) return;
    self->deadlineHit_ = true;
    self->closeBoth();
  });
}

boost::asio::awaitable<void> Session::refuse(const std::string& reason) {
  // The proxy's own handshake up to the security types, which it replaces
  // by the failure: the client's RFB library can show the reason.
  std::string ours = versionMessage(RfbVersion::V3_8);
  if (!co_await clientWrite(ours.data(), ours.size())) co_return;
  char text[kVersionLength];
  if (!co_await clientRead(text, sizeof text)) co_return;
  std::optional<RfbVersion> version = parseVersion(std::string_view(text, sizeof text));
  co_await clientWrite(securityFailure(version.value_or(RfbVersion::V3_8), reason));
}

boost::asio::awaitable<Session::Step> Session::connectAndHandshake() {
  std::string error = co_await server_.connect(plan_.target.address);
  if (!error.empty() && !cutOff_) {
    std::string reason =
        "cannot reach the VNC server at " + addressText(plan_.target.address) + ": " + error;
    log(reason);
    co_await refuse("roravuze-vncproxy: " + reason);
    co_return ended(kServer, reason, HandshakeRefusal::kServerUnreachable);
  }
  if (cutOff_) co_return ended(kProxy, "stopped");
  auto result = co_await handshake();
  co_return result;
}

boost::asio::awaitable<Session::Step> Session::handshake() {
  char text[kVersionLength];
  if (!co_await serverRead(text, sizeof text)) {
    co_await refuse("roravuze-vncproxy: the VNC server closed the connection");
    co_return ended(kServer, "the VNC server closed the connection before its version",
                    HandshakeRefusal::kServerClosed);
  }
  std::optional<RfbVersion> offered = parseVersion(std::string_view(text, sizeof text));
  if (!offered) {
    co_await refuse("roravuze-vncproxy: the VNC server speaks no RFB 3.x");
    co_return ended(kServer,
                    "the VNC server sent no RFB version: " +
                        present::escapedMessage(std::string_view(text, sizeof text)),
                    HandshakeRefusal::kServerNotRfb);
  }
  std::string ours = versionMessage(*offered);
  if (!co_await clientWrite(ours.data(), ours.size()) || !co_await clientRead(text, sizeof text)) {
    co_return ended(kClient, "client closed the connection");
  }
  std::optional<RfbVersion> chosen = parseVersion(std::string_view(text, sizeof text));
  if (!chosen || *chosen > *offered) {
    co_return ended(kClient,
                    "the client sent no RFB version up to " + std::string(versionText(*offered)) +
                        ": " + present::escapedMessage(std::string_view(text, sizeof text)),
                    HandshakeRefusal::kClientNotRfb);
  }
  version_ = *chosen;
  std::string theirs = versionMessage(version_);
  if (!co_await writeToServer(theirs.data(), theirs.size())) {
    co_return ended(kServer, "the VNC server closed the connection",
                    HandshakeRefusal::kServerClosed);
  }
  Step result;
  if (version_ == RfbVersion::V3_3) {
    result = co_await securityV3_3();
  } else {
    result = co_await securityV3_7();
  }
  if (!result) result = co_await initialisation();
  co_return result;
}

boost::asio::awaitable<Session::Step> Session::securityV3_3() {
  // The server names the one type; 0 is its refusal with a reason.
  uint8_t typeBytes[4];
  if (!co_await serverRead(typeBytes, sizeof typeBytes)) {
    co_return ended(kServer, "the VNC server closed the connection",
                    HandshakeRefusal::kServerClosed);
  }
  uint32_t type = readU32(typeBytes);
  if (type == kSecurityInvalid) {
    auto result = co_await relayRefusal();
    co_return result;
  }
  if (!canRelay(type)) {
    std::string reason = "roravuze-vncproxy: the VNC server's security type " + securityName(type) +
                         " cannot be relayed";
    co_await clientWrite(securityFailure(version_, reason));
    co_return ended(kServer, reason, HandshakeRefusal::kSecurityNotRelayable);
  }
  std::vector<uint8_t> bytes;
  appendU32(bytes, type);
  if (!co_await clientWrite(bytes)) co_return ended(kClient, "client closed the connection");
  auto result = co_await authenticate(static_cast<uint8_t>(type), false);
  co_return result;
}

boost::asio::awaitable<Session::Step> Session::relayRefusal() {
  // The server's refusal and its reason go to the client. A server that
  // closes without the reason (QEMU refuses RFB 3.3 so when it requires
  // VeNCrypt) still leaves the client a failure, in the proxy's words.
  std::string reason;
  if (!co_await serverReadReason(reason)) {
    const std::string why = "the VNC server refused the connection and gave no reason";
    co_await clientWrite(securityFailure(version_, "roravuze-vncproxy: " + why));
    co_return ended(kServer, why, HandshakeRefusal::kServerRefused);
  }
  co_await clientWrite(securityFailure(version_, reason));
  co_return ended(kServer, "the VNC server refused the connection: " + reason,
                  HandshakeRefusal::kServerRefused);
}

boost::asio::awaitable<Session::Step> Session::securityV3_7() {
  uint8_t count = 0;
  if (!co_await serverRead(&count, 1)) {
    co_return ended(kServer, "the VNC server closed the connection",
                    HandshakeRefusal::kServerClosed);
  }
  if (count == 0) {
    auto result = co_await relayRefusal();
    co_return result;
  }
  std::vector<uint8_t> types(count);
  if (!co_await serverRead(types.data(), count)) {
    co_return ended(kServer, "the VNC server closed the connection",
                    HandshakeRefusal::kServerClosed);
  }
  const std::span<const uint8_t> offered(types.data(), count);
  bool relayable = false, veNCrypt = false;
  for (uint8_t type : offered) {
    relayable = relayable || canRelay(type);
    veNCrypt = veNCrypt || type == kSecurityVeNCrypt;
  }
  // TLS toward the server only when nothing can be relayed as it is: the
  // proxy reads the key events inside either way.
  Step result;
  if (!relayable && veNCrypt && context_.serverTls) {
    result = co_await throughVeNCrypt();
    co_return result;
  }
  std::vector<uint8_t> offer{0};
  std::string removed;
  for (uint8_t type : offered) {
    if (canRelay(type)) {
      offer.push_back(type);
    } else {
      removed += (removed.empty() ? "" : ", ") + securityName(type);
    }
  }
  if (!removed.empty()) {
    log("security types removed from the offer, their stream cannot be read: " + removed);
  }
  if (offer.size() == 1) {
    std::string reason =
        "roravuze-vncproxy: the VNC server offers only security types that cannot be relayed (" +
        removed + ")";
    if (veNCrypt) {
      reason += "; give --server-ca to reach it through VeNCrypt";
    }
    co_await clientWrite(securityFailure(version_, reason));
    co_return ended(kServer, reason, HandshakeRefusal::kSecurityNotRelayable);
  }
  offer[0] = static_cast<uint8_t>(offer.size() - 1);
  uint8_t choice = 0;
  if (!co_await clientWrite(offer) || !co_await clientRead(&choice, 1)) {
    co_return ended(kClient, "client closed the connection");
  }
  if (std::find(offer.begin() + 1, offer.end(), choice) == offer.end()) {
    co_return ended(kClient, "the client chose security type " + std::to_string(choice) +
                                 ", which was not offered");
  }
  if (!co_await writeToServer(&choice, 1)) {
    co_return ended(kServer, "the VNC server closed the connection",
                    HandshakeRefusal::kServerClosed);
  }
  result = co_await authenticate(choice, version_ == RfbVersion::V3_8);
  co_return result;
}

boost::asio::awaitable<Session::Step> Session::throughVeNCrypt() {
  // The proxy is the VeNCrypt client: TLS with the server first, then the
  // client is offered what lies inside: None for X509None (the token is the
  // browser's credential), VNC Authentication for X509Vnc, relayed in TLS.
  const uint8_t veNCrypt = kSecurityVeNCrypt;
  if (!co_await writeToServer(&veNCrypt, 1)) {
    co_return ended(kServer, "the VNC server closed the connection",
                    HandshakeRefusal::kServerClosed);
  }
  const TargetAddress& address = plan_.target.address;
  VeNCryptOutcome outcome = co_await server_.startTls(*context_.serverTls, address.host);
  if (cutOff_) co_return ended(kProxy, "stopped");
  if (!outcome.error.empty()) {
    std::string reason = "roravuze-vncproxy: TLS with the VNC server failed: " + outcome.error;
    co_await clientWrite(securityFailure(version_, reason));
    co_return ended(kServer, reason, HandshakeRefusal::kSecurityNotRelayable);
  }
  log("TLS with the VNC server, VeNCrypt " + veNCryptSubtypeName(outcome.subtype));
  const uint8_t inside = outcome.subtype == kVeNCryptX509Vnc ? kSecurityVncAuth : kSecurityNone;
  const uint8_t offer[2] = {1, inside};
  uint8_t choice = 0;
  if (!co_await clientWrite(offer, sizeof offer) || !co_await clientRead(&choice, 1)) {
    co_return ended(kClient, "client closed the connection");
  }
  if (choice != inside) {
    co_return ended(kClient, "the client chose security type " + std::to_string(choice) +
                                 ", which was not offered");
  }
  // VeNCrypt's server always sends its SecurityResult; the client expects
  // one after None only in 3.8.
  if (inside == kSecurityNone && version_ != RfbVersion::V3_8) {
    uint8_t result[4];
    if (!co_await serverRead(result, sizeof result)) {
      co_return ended(kServer, "the VNC server closed the connection in TLS",
                      HandshakeRefusal::kServerClosed);
    }
    if (readU32(result) != 0) {
      co_return ended(kServer, "the VNC server refused the session after TLS",
                      HandshakeRefusal::kServerRefused);
    }
    co_return std::nullopt;
  }
  auto result = co_await authenticate(inside, true);
  co_return result;
}

boost::asio::awaitable<Session::Step> Session::authenticate(uint8_t type, bool serverSendsResult) {
  if (type == kSecurityVncAuth) {
    // Challenge and response pass through: the password stays between the
    // client and the server.
    std::array<uint8_t, kVncAuthBlock> block{};
    if (!co_await pass(true, block.data(), block.size()) ||
        !co_await pass(false, block.data(), block.size())) {
      co_return ended(kProxy, "a side closed the connection during authentication");
    }
  }
  // Version 3.8 sends a result for every type, 3.3 and 3.7 for VNC
  // Authentication only.
  if (type != kSecurityVncAuth && !serverSendsResult) co_return std::nullopt;
  uint8_t result[4];
  if (!co_await pass(true, result, sizeof result)) {
    co_return ended(kProxy, "a side closed the connection during authentication");
  }
  if (readU32(result) == 0) co_return std::nullopt;
  if (version_ == RfbVersion::V3_8) {
    std::string reason;
    if (co_await serverReadReason(reason)) {
      std::vector<uint8_t> bytes;
      appendU32(bytes, static_cast<uint32_t>(reason.size()));
      bytes.insert(bytes.end(), reason.begin(), reason.end());
      co_await clientWrite(bytes);
      co_return ended(kServer, "authentication failed: " + reason,
                      HandshakeRefusal::kServerRefused);
    }
  }
  co_return ended(kServer, "authentication failed", HandshakeRefusal::kServerRefused);
}

boost::asio::awaitable<Session::Step> Session::initialisation() {
  // ClientInit, then ServerInit: the framebuffer's size and pixel format,
  // and the desktop's name. The handle is taken only now, so that clients
  // that never finish the handshake hold none.
  uint8_t clientInit = 0;
  if (!co_await clientRead(&clientInit, 1))
    co_return ended(kClient, "client closed the connection");
  if (!co_await writeToServer(&clientInit, 1)) {
    co_return ended(kServer, "the VNC server closed the connection",
                    HandshakeRefusal::kServerClosed);
  }
  std::vector<uint8_t> serverInit(kServerInitFixed);
  if (!co_await serverRead(serverInit.data(), serverInit.size())) {
    co_return ended(kServer, "the VNC server closed the connection before its ServerInit",
                    HandshakeRefusal::kServerClosed);
  }
  uint32_t nameLength = readU32(serverInit.data() + kServerInitFixed - 4);
  if (nameLength > kLongestText) {
    co_return ended(kServer, "the VNC server sent a desktop name of " + std::to_string(nameLength) +
                                 " bytes, more than " + std::to_string(kLongestText));
  }
  serverInit.resize(kServerInitFixed + nameLength);
  if (!co_await serverRead(serverInit.data() + kServerInitFixed, nameLength)) {
    co_return ended(kServer, "the VNC server closed the connection before its ServerInit",
                    HandshakeRefusal::kServerClosed);
  }
  uint16_t result = 0;
  handle_ = context_.handles.open(plan_.handle, result);
  if (!handle_) {
    // After ClientInit RFB has no failure message: the client is let go.
    if (result == DEZID_ERR_NO_SLOT) {
      co_return ended(kProxy,
                      "all " + std::to_string(HandlePool::kHandles) +
                          " filter handles were taken during the handshake",
                      HandshakeRefusal::kNoHandle);
    }
    co_return ended(kProxy, "the filter refused a handle: " + present::resultName(result),
                    HandshakeRefusal::kFilterRefused);
  }
  context_.metrics.handleOpened();
  log("ready, RFB " + std::string(versionText(version_)) + ", handle " + std::to_string(*handle_));
  if (!co_await clientWrite(serverInit)) co_return ended(kClient, "client closed the connection");
  co_return std::nullopt;
}

void Session::onMessage(const ClientMessage& message, std::span<const uint8_t> bytes,
                        std::vector<uint8_t>& out) {
  switch (message.handling) {
    case MessageHandling::ExtendedKeyEvent:
      if (!keys_->extendedKeyEvent(decodeExtendedKeyEvent(bytes.first<kExtendedKeyEventLength>()),
                                   out) &&
          !refusedKeycodeNoted_) {
        log("extended key events of keycode 0 or past 0xFF (as the low 16 bits give it, which is "
            "what QEMU reads) are dropped: the server has no key for them");
        refusedKeycodeNoted_ = true;
      }
      return;
    case MessageHandling::KeyEvent: {
      if (!keysymOnlyNoted_) {
        log(std::string("keysym-only KeyEvents pass untranslated: they carry no scan code, so "
                        "the filter has no key record for them (") +
            (asksExtendedKeys_ ? "the client uses QEMU extended key events but not for every key"
                               : "the client does not use QEMU extended key events") +
            ")");
        keysymOnlyNoted_ = true;
      }
      const uint64_t before = keys_->keysymOnlyCount();
      keys_->keysymKeyEvent(decodeKeyEvent(bytes.first<kKeyEventLength>()), out);
      if (keys_->keysymOnlyCount() != before) context_.metrics.keysymOnly();
      return;
    }
    case MessageHandling::SetEncodings:
      asksExtendedKeys_ = listsEncoding(bytes, kQemuExtendedKeyEventEncoding);
      break;
    case MessageHandling::Relay:
      break;
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
}

boost::asio::awaitable<SessionEnd> Session::clientToServer() {
  // The input starts at what every message but a long SetEncodings fits in
  // and grows to a message's fixed part when one needs more, up to the
  // longest; most sessions never hold more than the first few KiB. The
  // output is written out whenever the next message might not fit, so a
  // session never holds more than the two buffers, however many host
  // events its keys become.
  std::vector<uint8_t> in(kFirstInputBuffer);
  std::vector<uint8_t> out;
  out.reserve(kOutputBuffer);
  std::size_t have = 0;
  uint64_t trailing = 0;  // text bytes of a ClientCutText still to relay
  const SessionEnd serverGone = ended(kServer, "the VNC server closed the connection");

  while (!stopping_) {
    ReadResult read = co_await client_->readSome(std::span(in.data() + have, in.size() - have));
    if (read.error || stopping_)
      co_return stopping_ ? ended(kProxy, "stopped") : clientEnd(read.error);
    clientInputAt_ = Clock::now();
    context_.metrics.bytes(Direction::kClientToServer, read.size);
    have += read.size;
    std::size_t at = 0;
    std::size_t needed = 0;  // the fixed part a message waits for, when it does
    std::optional<SessionEnd> failure;
    while (at < have) {
      std::size_t room = kOutputBuffer - out.size();
      bool full = false;
      if (trailing > 0) {
        std::size_t take =
            static_cast<std::size_t>(std::min<uint64_t>({trailing, have - at, room}));
        out.insert(out.end(), in.begin() + at, in.begin() + at + take);
        at += take;
        trailing -= take;
        full = take == 0;
      } else {
        ClientMessage message = readClientMessage(std::span(in.data() + at, have - at));
        if (message.status == MessageStatus::NeedMore) {
          needed = message.fixedLength;
          break;
        }
        if (message.status == MessageStatus::Unknown) {
          failure = ended(kClient, "the client sent a message of unknown " +
                                       messageName(message.type, message.subtype));
          break;
        }
        if (message.status == MessageStatus::Malformed) {
          failure = ended(
              kClient, "the client sent a malformed " + messageName(message.type, message.subtype));
          break;
        }
        full = mostOutput(message) > room;
        if (!full) {
          onMessage(message, std::span(in.data() + at, message.fixedLength), out);
          at += message.fixedLength;
          trailing = message.trailingLength;
        }
      }
      if (full) {
        if (!co_await writeToServer(out)) co_return serverGone;
        out.clear();
        cutTextOwed_ = trailing;
      }
    }
    std::memmove(in.data(), in.data() + at, have - at);
    have -= at;
    if (needed > in.size()) in.resize(needed);
    if (!out.empty()) {
      if (!co_await writeToServer(out)) co_return serverGone;
      out.clear();
      cutTextOwed_ = trailing;
    }
    if (failure) co_return std::move(*failure);
  }
  co_return ended(kProxy, "stopped");
}

boost::asio::awaitable<SessionEnd> Session::watchdog() {
  // Wakes a few times the shortest timeout; ends the session on a stop, on
  // a write that has not completed for the whole write timeout, or on a
  // client quiet for the idle timeout.
  auto shortest = context_.writeTimeout;
  if (context_.idleTimeout.count() > 0) shortest = std::min(shortest, context_.idleTimeout);
  const auto every = std::chrono::duration_cast<Clock::duration>(shortest) / 4;
  const std::string seconds = std::to_string(context_.writeTimeout.count()) + " s";
  for (;;) {
    watchdogTimer_.expires_after(every);
    auto [error] = co_await watchdogTimer_.async_wait(kNoThrow);
    if (stopping_) co_return ended(kProxy, "stopped");
    if (error) co_return ended(kProxy, "");  // another direction ended the session
    const Clock::time_point now = Clock::now();
    Clock::time_point stalled = now - context_.writeTimeout;
    if (serverWriteSince_ && *serverWriteSince_ <= stalled) {
      co_return ended(kServer, "the VNC server took nothing for " + seconds);
    }
    if (clientWriteSince_ && *clientWriteSince_ <= stalled) {
      co_return ended(kClient, "the client took nothing for " + seconds);
    }
    if (context_.idleTimeout.count() > 0 && clientInputAt_ <= now - context_.idleTimeout) {
      co_return ended(kClient, "the client sent nothing for " +
                                   std::to_string(context_.idleTimeout.count()) +
                                   " s (--idle-timeout)");
    }
  }
}

boost::asio::awaitable<SessionEnd> Session::serverToClient() {
#if defined(__linux__)
  // The bytes go from socket to socket through a pipe (splice), never into
  // the proxy's memory: 1 GiB on loopback, best of 5, passed at 2.6 GB/s this
  // way against 1.1 GB/s copied through a 256 KiB buffer. Only where both
  // ends carry the bytes as they are (no WebSocket, no TLS).
  Pipe pipe;
  if (client_->rawSocket() && server_.rawDescriptor() >= 0 && pipe.open(kRelayBuffer)) {
    SessionEnd end = co_await spliceServerToClient(pipe);
    co_return end;
  }
#endif
  std::vector<uint8_t> buffer(kCopyBuffer);
  for (;;) {
    ReadResult read = co_await server_.readSome(buffer);
    if (read.error) co_return serverEnd(read.error);
    context_.metrics.bytes(Direction::kServerToClient, read.size);
    clientWriteSince_ = Clock::now();
    auto error = co_await client_->write(std::span(buffer.data(), read.size));
    clientWriteSince_.reset();
    if (error) co_return clientEnd(error);
  }
}

#if defined(__linux__)
boost::asio::awaitable<SessionEnd> Session::spliceServerToClient(Pipe& pipe) {
  tcp::socket& client = *client_->rawSocket();
  boost::system::error_code ignored;
  client.native_non_blocking(true, ignored);
  const int server = server_.rawDescriptor();
  ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
  constexpr unsigned kFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;
  for (;;) {
    ssize_t got = ::splice(server, nullptr, pipe.in, nullptr, kRelayBuffer, kFlags);
    if (got == 0) co_return ended(kServer, "the VNC server closed the connection");
    if (got < 0) {
      if (errno != EAGAIN && errno != EINTR) {
        co_return ended(kServer, "the VNC server: " + std::string(std::strerror(errno)));
      }
      auto error = co_await server_.waitReadable();
      if (error) co_return serverEnd(error);
      continue;
    }
    context_.metrics.bytes(Direction::kServerToClient, static_cast<uint64_t>(got));
    for (std::size_t left = static_cast<std::size_t>(got); left > 0;) {
      ssize_t put = ::splice(pipe.out, nullptr, client.native_handle(), nullptr, left, kFlags);
      if (put > 0) {
        left -= static_cast<std::size_t>(put);
        clientWriteSince_.reset();
        continue;
      }
      if (put < 0 && errno != EAGAIN && errno != EINTR) {
        co_return ended(kClient, "client: " + std::string(std::strerror(errno)));
      }
      if (!clientWriteSince_) clientWriteSince_ = Clock::now();
      auto [waitError] = co_await client.async_wait(tcp::socket::wait_write, kNoThrow);
      if (waitError) co_return clientEnd(waitError);
    }
  }
}
#endif

}  // namespace roravuze::vncproxy
