// SPDX-License-Identifier: MIT
// The proxy program between an RFB client and a scripted VNC server: the
// handshake and every client message relayed, keystrokes translated, and
// the faults: refusals, closes, malformed messages, a client that never
// reads, more clients than handles, SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "client_message_rows.h"
#include "client_messages.h"
#include "fake_vnc_server.h"
#include "keypath/key_path.h"
#include "library_fixture.h"
#include "proxy_process.h"
#include "rfb_test_client.h"
#include "session_keys.h"

namespace roravuze::vncproxy::testing {
namespace {

using guest::RfbTestClient;
using keypath::KeyEvent;

constexpr uint16_t kJapan = 81;
// Keycodes (XT scan codes).
constexpr uint16_t kLeftShift = 0x2A, kCapsLock = 0x3A, kA = 0x1E, kRightCtrl = 0x9D;

// Shift with Caps Lock from keyboard type 0 to type 5: the filter gives
// Alt with Caps Lock, so the server sees Shift released and Alt pressed
// around the key.
const std::vector<KeyEvent> kShiftCapsLock = {{kLeftShift, true, 0xFFE1},
                                              {kCapsLock, true, 0xFFE5},
                                              {kCapsLock, false, 0xFFE5},
                                              {kLeftShift, false, 0xFFE1}};

std::vector<uint8_t> messagesOf(const std::vector<KeyEvent>& events) {
  std::vector<uint8_t> bytes;
  for (const KeyEvent& event : events) appendExtendedKeyEvent(event, bytes);
  return bytes;
}

class ProxyTest : public roravuze::testing::FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    setCountry(kJapan);
  }

  std::string startProxy(uint16_t serverPort, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--server=127.0.0.1:" + std::to_string(serverPort),
                                     "--src-type=0", "--dst-type=5", "--src-cp=932",
                                     "--country=81"};
    args.insert(args.end(), extra.begin(), extra.end());
    return proxy_.start(args);
  }

  // What the server must receive for EVENTS on a fresh session: the key
  // path's host events on a handle of the proxy's settings.
  // With RELEASES, also what the key path releases at the end of a session.
  static std::vector<uint8_t> expectedFor(const std::vector<KeyEvent>& events,
                                          std::vector<uint8_t>* releases = nullptr) {
    uint16_t handle = 200;
    EXPECT_EQ(DBKBDOPEN(handle, 5, 0, 932, 932), DEZID_LAYOUTS_DIFFER);
    keypath::KeyPath path(handle, kJapan);
    std::vector<uint8_t> bytes;
    for (const KeyEvent& event : events) {
      for (const KeyEvent& out : path.key(event).host) appendExtendedKeyEvent(out, bytes);
    }
    if (releases) {
      for (const KeyEvent& out : path.releaseAll()) appendExtendedKeyEvent(out, *releases);
    }
    DBKBDCLOSE(handle);
    return bytes;
  }

  static void sendKeys(RfbTestClient& client, const std::vector<KeyEvent>& events) {
    for (const KeyEvent& event : events) {
      ASSERT_TRUE(client.sendExtendedKey(event.down, event.keysym, event.keycode));
    }
  }

  ProxyProcess proxy_;
};

// A connection of the test's own, for what RfbTestClient does not speak.
class RawClient {
 public:
  // FROM: the loopback address to connect from ("127.0.0.1" when empty).
  explicit RawClient(uint16_t port, const std::string& from = "") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (!from.empty()) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval timeout{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~RawClient() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool connected() const { return connected_; }
  bool send(const std::vector<uint8_t>& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  bool send(const std::string& text) {
    return send(std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::vector<uint8_t> read(size_t count) {
    std::vector<uint8_t> bytes(count);
    size_t have = 0;
    while (have < count) {
      ssize_t got = ::recv(fd_, bytes.data() + have, count - have, 0);
      if (got <= 0) break;
      have += static_cast<size_t>(got);
    }
    bytes.resize(have);
    return bytes;
  }
  // Everything until the proxy closes.
  std::string readToEnd() {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) text.append(buffer, got);
    closedByPeer_ = got == 0;
    return text;
  }
  // Whether the last readToEnd() ended with the proxy's close (and not the
  // receive timeout of 10 s).
  bool closedByPeer() const { return closedByPeer_; }
  // Sends what the socket takes now, without waiting; the bytes taken.
  size_t sendSome(std::span<const uint8_t> bytes) {
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent > 0 ? static_cast<size_t>(sent) : 0;
  }
  // The RFB handshake with security None up to ServerInit (version 3.8).
  bool handshake() {
    if (read(12).size() != 12 || !send("RFB 003.008\n")) return false;
    std::vector<uint8_t> types = read(2);
    if (types.size() != 2 || !send(std::vector<uint8_t>{1})) return false;
    if (read(4).size() != 4 || !send(std::vector<uint8_t>{1})) return false;
    return read(28).size() == 28;  // ServerInit with the name "fake"
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closedByPeer_ = false;
};

TEST_F(ProxyTest, RelaysEveryClientMessageByItsLengthInEachVersion) {
  // One of each message the proxy passes as it is, some split across sends:
  // the whole messages of the client-message rows, each with its text,
  // but for the key events, which it translates.
  std::vector<uint8_t> messages;
  for (const MessageRow& row : clientMessageRows()) {
    const ClientMessage message = readClientMessage(row.bytes);
    const bool keyEvent = message.type == kKeyEvent || (message.type == kQemuClientMessage &&
                                                        message.subtype == kQemuExtendedKeyEvent);
    if (row.status != MessageStatus::Complete || keyEvent || row.trailingLength > 64) continue;
    messages.insert(messages.end(), row.bytes.begin(), row.bytes.end());
    messages.insert(messages.end(), row.trailingLength, 'x');
  }
  for (int minor : {3, 7, 8}) {
    SCOPED_TRACE("RFB 3." + std::to_string(minor));
    FakeVncServer server;
    ASSERT_EQ(startProxy(server.port()), "");
    RfbTestClient client;
    ASSERT_EQ(client.connect("127.0.0.1", proxy_.port(), minor), "");
    EXPECT_EQ(client.minorVersion(), minor);
    EXPECT_EQ(client.desktopName(), "fake");
    size_t half = messages.size() / 2 + 3;
    ASSERT_TRUE(client.sendRaw({messages.begin(), messages.begin() + half}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(client.sendRaw({messages.begin() + half, messages.end()}));
    ASSERT_TRUE(server.waitForBytes(0, messages.size()));
    EXPECT_EQ(server.received(0), messages);
    client.close();
    ASSERT_TRUE(proxy_.waitForLog("closed the connection"));
    EXPECT_EQ(proxy_.stop(SIGTERM), 0);
  }
}

TEST_F(ProxyTest, TranslatesExtendedKeyEventsAndPassesKeysymOnesCounted) {
  FakeVncServer server;
  ASSERT_EQ(startProxy(server.port()), "");
  RfbTestClient client;
  ASSERT_EQ(client.connect("127.0.0.1", proxy_.port()), "");
  std::vector<uint8_t> expected = expectedFor(kShiftCapsLock);
  ASSERT_NE(expected, messagesOf(kShiftCapsLock)) << "the row must show a translation";
  sendKeys(client, kShiftCapsLock);
  // Two keysym-only KeyEvents, then a right Ctrl, which the filter folds.
  ASSERT_TRUE(client.sendKey(true, 'x'));
  ASSERT_TRUE(client.sendKey(false, 'x'));
  std::vector<uint8_t> keysymOnly = {4, 1, 0, 0, 0, 0, 0, 'x', 4, 0, 0, 0, 0, 0, 0, 'x'};
  expected.insert(expected.end(), keysymOnly.begin(), keysymOnly.end());
  std::vector<KeyEvent> rightCtrl = {{kRightCtrl, true, 0xFFE4}, {kRightCtrl, false, 0xFFE4}};
  std::vector<uint8_t> folded = expectedFor(rightCtrl);
  ASSERT_NE(folded, messagesOf(rightCtrl));
  expected.insert(expected.end(), folded.begin(), folded.end());
  sendKeys(client, rightCtrl);
  ASSERT_TRUE(server.waitForBytes(0, expected.size()));
  EXPECT_EQ(server.received(0), expected);
  client.close();
  ASSERT_TRUE(proxy_.waitForLog("ended:"));
  std::string log = proxy_.log();
  EXPECT_EQ(occurrences(log, "keysym-only KeyEvents pass untranslated"), 1) << log;
  EXPECT_NE(log.find("(the client does not use QEMU extended key events)"), std::string::npos)
      << log;
  EXPECT_NE(log.find("6 extended key events translated, 2 keysym-only key events passed"),
            std::string::npos)
      << log;
  // No key content in the log without --explain.
  EXPECT_EQ(log.find("keysym 0078"), std::string::npos) << log;
  EXPECT_EQ(log.find("down 2A"), std::string::npos) << log;
}

TEST_F(ProxyTest, ExplainLogsEachKeystrokeAndWarnsOnStart) {
  FakeVncServer server;
  ASSERT_EQ(startProxy(server.port(), {"--explain"}), "");
  EXPECT_NE(proxy_.log().find("passwords included"), std::string::npos);
  RfbTestClient client;
  ASSERT_EQ(client.connect("127.0.0.1", proxy_.port()), "");
  sendKeys(client, kShiftCapsLock);
  ASSERT_TRUE(proxy_.waitForLog("key down 3A", 1));
  EXPECT_TRUE(proxy_.waitForLog("server gets", 4)) << proxy_.log();
  // The records as the tool writes them: the one sent as given, the one
  // delivered with each changed field marked.
  EXPECT_NE(proxy_.log().find(
                "key down 3A keysym FFE5: record raw=3A scan=3A shift=4042 -> DEZID_OK raw=3A "
                "char=80* scan=00* status=00 nls=00 shift=4248* flags=0000 (step 6: "),
            std::string::npos)
      << proxy_.log();
}

TEST_F(ProxyTest, RemovesSecurityTypesItCannotReadAndRefusesWhenNoneIsLeft) {
  {
    FakeVncServer server({.securityTypes = {19, 18, 1}});
    ASSERT_EQ(startProxy(server.port()), "");
    RawClient client(proxy_.port());
    ASSERT_EQ(client.read(12),
              std::vector<uint8_t>({'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'}));
    ASSERT_TRUE(client.send("RFB 003.008\n"));
    EXPECT_EQ(client.read(2), std::vector<uint8_t>({1, 1}));
    EXPECT_TRUE(
        proxy_.waitForLog("removed from the offer, their stream cannot be read: VeNCrypt, TLS"))
        << proxy_.log();
    EXPECT_EQ(proxy_.stop(SIGTERM), 0);
  }
  {
    FakeVncServer server({.securityTypes = {19, 30}});
    ASSERT_EQ(startProxy(server.port()), "");
    RfbTestClient client;
    std::string refused = client.connect("127.0.0.1", proxy_.port());
    EXPECT_NE(refused.find("offers only security types that cannot be relayed (VeNCrypt, Apple "
                           "Remote Desktop)"),
              std::string::npos)
        << refused;
    EXPECT_EQ(proxy_.stop(SIGTERM), 0);
  }
  {
    FakeVncServer server({.securityTypes = {}, .refusal = "too many clients"});
    ASSERT_EQ(startProxy(server.port()), "");
    for (int minor : {3, 8}) {
      RfbTestClient client;
      std::string refused = client.connect("127.0.0.1", proxy_.port(), minor);
      EXPECT_NE(refused.find("too many clients"), std::string::npos) << minor << ": " << refused;
    }
  }
}

TEST_F(ProxyTest, AClientThatSaysNothingIsLetGoAndItsHandleFreed) {
  FakeVncServer server;
  ASSERT_EQ(startProxy(server.port(), {"--handshake-timeout=1"}), "");
  RawClient silent(proxy_.port());
  EXPECT_EQ(silent.read(12).size(), 12u);
  // Nothing more is said; the proxy closes the connection.
  EXPECT_EQ(silent.readToEnd(), "");
  EXPECT_TRUE(proxy_.waitForLog("ended: the handshake took longer than 1 s")) << proxy_.log();
  RfbTestClient next;
  EXPECT_EQ(next.connect("127.0.0.1", proxy_.port()), "");
  EXPECT_TRUE(proxy_.waitForLog("session 2 from 127.0.0.1: ready, RFB 3.8, handle 1"))
      << proxy_.log();
}

TEST_F(ProxyTest, VncAuthenticationPassesThrough) {
  for (uint8_t result : {0, 1}) {
    SCOPED_TRACE(result == 0 ? "accepted" : "refused");
    FakeVncServer server({.securityTypes = {2}, .vncAuthResult = result});
    ASSERT_EQ(startProxy(server.port()), "");
    RawClient client(proxy_.port());
    client.read(12);
    ASSERT_TRUE(client.send("RFB 003.008\n"));
    ASSERT_EQ(client.read(2), std::vector<uint8_t>({1, 2}));
    ASSERT_TRUE(client.send(std::vector<uint8_t>{2}));
    EXPECT_EQ(client.read(16), std::vector<uint8_t>(std::begin(FakeVncServer::kChallenge),
                                                    std::end(FakeVncServer::kChallenge)));
    std::vector<uint8_t> response(16, 0x5C);
    ASSERT_TRUE(client.send(response));
    EXPECT_EQ(client.read(4), std::vector<uint8_t>({0, 0, 0, result}));
    if (result != 0) {
      EXPECT_EQ(client.readToEnd(), std::string("\0\0\0\6wrong!", 10));
      EXPECT_TRUE(proxy_.waitForLog("authentication failed: wrong!")) << proxy_.log();
    }
    EXPECT_EQ(server.authResponse(0), response);
    EXPECT_EQ(proxy_.stop(SIGTERM), 0);
  }
}

TEST_F(ProxyTest, AServerThatRefusesOrClosesGivesTheClientAReason) {
  {
    // A port nothing listens on: a server of our own, gone.
    uint16_t deadPort = 0;
    { deadPort = FakeVncServer().port(); }
    ASSERT_EQ(startProxy(deadPort), "");
    RfbTestClient client;
    std::string refused = client.connect("127.0.0.1", proxy_.port());
    EXPECT_NE(refused.find("cannot reach the VNC server"), std::string::npos) << refused;
    EXPECT_EQ(proxy_.stop(SIGTERM), 0);
  }
  {
    FakeVncServer server({.closeAtAccept = true});
    ASSERT_EQ(startProxy(server.port()), "");
    RfbTestClient client;
    std::string refused = client.connect("127.0.0.1", proxy_.port(), 7);
    EXPECT_NE(refused.find("the VNC server closed the connection"), std::string::npos) << refused;
    EXPECT_EQ(proxy_.stop(SIGTERM), 0);
  }
  {
    // The server goes in the middle of a session: the client's side is closed.
    auto server = std::make_unique<FakeVncServer>();
    ASSERT_EQ(startProxy(server->port()), "");
    RfbTestClient client;
    ASSERT_EQ(client.connect("127.0.0.1", proxy_.port()), "");
    server.reset();
    EXPECT_TRUE(client.waitForClose(std::chrono::seconds(10)));
    EXPECT_TRUE(proxy_.waitForLog("the VNC server closed the connection")) << proxy_.log();
  }
}

TEST_F(ProxyTest, MalformedOrUnknownMessagesEndTheSessionWithTheirName) {
  const struct {
    std::vector<uint8_t> bytes;
    const char* logged;
  } rows[] = {
      {{7, 0, 0, 0}, "a message of unknown type 7"},
      {{255, 9, 0, 0}, "a message of unknown QEMU message subtype 9"},
      {{255, 1, 0, 7}, "a message of unknown QEMU audio"},
      {{248, 0, 0, 0, 0, 0, 0, 0, 200}, "a malformed ClientFence"},
  };
  FakeVncServer server;
  ASSERT_EQ(startProxy(server.port()), "");
  size_t index = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.logged);
    RfbTestClient client;
    ASSERT_EQ(client.connect("127.0.0.1", proxy_.port()), "");
    // A whole message before the bad one still reaches the server.
    const std::vector<uint8_t> pointer = {5, 0, 0, 1, 0, 1};
    ASSERT_TRUE(client.sendRaw(pointer));
    ASSERT_TRUE(client.sendRaw(row.bytes));
    EXPECT_TRUE(client.waitForClose(std::chrono::seconds(10)));
    EXPECT_TRUE(server.waitForClose(index));
    EXPECT_EQ(server.received(index), pointer);
    EXPECT_TRUE(proxy_.waitForLog(row.logged)) << proxy_.log();
    ++index;
  }
}

TEST_F(ProxyTest, AClientThatGoesMidMessageEndsOnlyItsSession) {
  FakeVncServer server;
  ASSERT_EQ(startProxy(server.port()), "");
  for (std::vector<uint8_t> half :
       {std::vector<uint8_t>{255, 0, 0, 1, 0, 0}, std::vector<uint8_t>{6, 0, 0, 0, 0, 0, 1, 0, 'a'},
        std::vector<uint8_t>{2, 0, 0, 9, 0, 0}}) {
    RfbTestClient client;
    ASSERT_EQ(client.connect("127.0.0.1", proxy_.port()), "");
    ASSERT_TRUE(client.sendRaw(half));
    client.close();
  }
  ASSERT_TRUE(proxy_.waitForLog("client closed the connection", 3)) << proxy_.log();
  for (size_t index = 0; index < 3; ++index) EXPECT_TRUE(server.waitForClose(index));
  // Of the half messages only the cut text's first bytes went on: the text
  // is relayed as it comes once its header is whole.
  EXPECT_TRUE(server.received(0).empty());
  EXPECT_EQ(server.received(1), std::vector<uint8_t>({6, 0, 0, 0, 0, 0, 1, 0, 'a'}));
  EXPECT_TRUE(server.received(2).empty());
  // The proxy goes on serving.
  RfbTestClient next;
  EXPECT_EQ(next.connect("127.0.0.1", proxy_.port()), "");
}

TEST_F(ProxyTest, AClientThatNeverReadsCostsABoundedAmountOfMemory) {
  // The server pushes 1 GiB; the client reads nothing after ServerInit. The
  // proxy reads from the server only as fast as it can write to the client,
  // so the session holds its relay buffer and no more.
  constexpr uint64_t kPush = uint64_t{1} << 30;
  FakeVncServer server({.pushBytes = kPush});
  ASSERT_EQ(startProxy(server.port()), "");
  long before = proxy_.residentKiB();
  RfbTestClient client;
  ASSERT_EQ(client.connect("127.0.0.1", proxy_.port()), "");
  // Wait until the push stalls: the socket buffers are full.
  uint64_t last = 0;
  for (int still = 0; still < 5;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uint64_t now = server.pushed(0);
    still = now == last ? still + 1 : 0;
    last = now;
  }
  EXPECT_LT(last, kPush / 16) << "the push did not stall";
  long after = proxy_.residentKiB();
  // The bound: the session's buffer for client messages (at most 256 KiB;
  // the server's bytes pass through a kernel pipe), and 1 MiB
  // of slack for the allocator. AddressSanitizer pads and quarantines every
  // block: there the slack is 4 MiB.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kBoundKiB = 256 + 4096;
#else
  constexpr long kBoundKiB = 256 + 1024;
#endif
  std::printf("proxy resident memory: %ld KiB before the session, %ld KiB with it\n", before,
              after);
  EXPECT_LT(after - before, kBoundKiB) << "before " << before << " KiB, after " << after << " KiB";
}

TEST_F(ProxyTest, AHundredSessionsTranslateTheirOwnKeysAndTheNextIsRefused) {
  FakeVncServer server;
  ASSERT_EQ(startProxy(server.port()), "");
  constexpr int kSessions = 100;
  std::vector<std::unique_ptr<RfbTestClient>> clients;
  for (int i = 0; i < kSessions; ++i) {
    clients.push_back(std::make_unique<RfbTestClient>());
    ASSERT_EQ(clients.back()->connect("127.0.0.1", proxy_.port()), "") << "session " << i;
  }
  RfbTestClient refused;
  std::string reason = refused.connect("127.0.0.1", proxy_.port());
  EXPECT_NE(reason.find("all 100 filter handles are in use"), std::string::npos) << reason;

  // Each session its own letter key, then Shift with Caps Lock; sent
  // interleaved from all sessions at once.
  auto keysOf = [](int i) {
    std::vector<KeyEvent> keys = {{static_cast<uint16_t>(0x10 + i % 10), true, 0},
                                  {static_cast<uint16_t>(0x10 + i % 10), false, 0}};
    keys.insert(keys.end(), kShiftCapsLock.begin(), kShiftCapsLock.end());
    return keys;
  };
  std::vector<std::thread> senders;
  for (int i = 0; i < kSessions; ++i) {
    senders.emplace_back([&, i] { sendKeys(*clients[i], keysOf(i)); });
  }
  for (std::thread& sender : senders) sender.join();
  for (int i = 0; i < kSessions; ++i) {
    std::vector<uint8_t> expected = expectedFor(keysOf(i));
    ASSERT_TRUE(server.waitForBytes(i, expected.size()));
    EXPECT_EQ(server.received(i), expected) << "session " << i;
  }
  // A handle freed serves the next client.
  clients[42]->close();
  ASSERT_TRUE(proxy_.waitForLog("handle 43 closed"));
  RfbTestClient next;
  EXPECT_EQ(next.connect("127.0.0.1", proxy_.port()), "");
  EXPECT_TRUE(proxy_.waitForLog("from 127.0.0.1", kSessions + 1));
  EXPECT_NE(proxy_.log().find(", handle 43\n", proxy_.log().find("session 102")),
            std::string::npos);
}

TEST_F(ProxyTest, SigtermReleasesWhatEachServerHoldsAndClosesEverySession) {
  FakeVncServer server;
  ASSERT_EQ(startProxy(server.port()), "");
  constexpr int kSessions = 3;
  std::vector<std::unique_ptr<RfbTestClient>> clients;
  // Each session holds Shift and a letter down.
  std::vector<KeyEvent> held = {{kLeftShift, true, 0xFFE1}, {kA, true, 'A'}};
  std::vector<uint8_t> releases;
  std::vector<uint8_t> expected = expectedFor(held, &releases);
  ASSERT_EQ(releases.size(), 24u) << "the letter and Shift";
  for (int i = 0; i < kSessions; ++i) {
    clients.push_back(std::make_unique<RfbTestClient>());
    ASSERT_EQ(clients.back()->connect("127.0.0.1", proxy_.port()), "");
    sendKeys(*clients.back(), held);
    ASSERT_TRUE(server.waitForBytes(i, expected.size()));
  }
  int status = proxy_.stop(SIGTERM);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string log = proxy_.log();
  for (int i = 0; i < kSessions; ++i) {
    EXPECT_TRUE(server.waitForClose(i));
    std::vector<uint8_t> received = server.received(i);
    ASSERT_GE(received.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(received.begin() + expected.size(), received.end()), releases)
        << "session " << i;
    EXPECT_NE(log.find("ended: stopped; RFB 3.8, 2 extended key events translated, 0 keysym-only "
                       "key events passed; handle " +
                       std::to_string(i + 1) + " closed"),
              std::string::npos)
        << log;
    EXPECT_TRUE(clients[i]->waitForClose(std::chrono::seconds(5)));
  }
  EXPECT_NE(log.find("stopping on SIGTERM"), std::string::npos);
}

// BYTES, then a ClientCutText of LENGTH (negative: the extended
// clipboard's) whose text has only its first 3 bytes.
std::vector<uint8_t> cutTextAfter(std::vector<uint8_t> bytes, int32_t length) {
  const auto word = static_cast<uint32_t>(length);
  bytes.insert(bytes.end(),
               {6, 0, 0, 0, static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), 'a', 'b', 'c'});
  return bytes;
}

// Every key the server holds because of a session is released when it
// ends, whatever ends it; the scripted server reads what it was sent as
// QEMU would and must hold nothing.
TEST_F(ProxyTest, EveryKeyTheServerHoldsIsReleasedHoweverTheSessionEnds) {
  enum class End { ClientCloses, Sigterm, SighupThenSigterm };
  const std::vector<uint8_t> highKeycodeA = {255, 0, 0, 1, 0, 0, 0, 'a', 0, 1, 0, kA};
  const std::vector<uint8_t> keysymA = {4, 1, 0, 0, 0, 0, 0, 'a'};
  const std::vector<uint8_t> shiftAndA = messagesOf({{kLeftShift, true, 0xFFE1}, {kA, true, 'A'}});
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    End end;
  } rows[] = {
      {"an extended key event of keycode 0x1001E, the client goes", highKeycodeA,
       End::ClientCloses},
      {"a keysym-only press, the client goes", keysymA, End::ClientCloses},
      {"a keysym-only press and Shift+A, SIGTERM",
       [&] {
         std::vector<uint8_t> both = keysymA;
         both.insert(both.end(), shiftAndA.begin(), shiftAndA.end());
         return both;
       }(),
       End::Sigterm},
      {"Shift+A, SIGHUP, then SIGTERM", shiftAndA, End::SighupThenSigterm},
      // The server reads the rest of the text before the releases.
      {"Shift+A, then 100 bytes of cut text cut after 3, the client goes",
       cutTextAfter(shiftAndA, 100), End::ClientCloses},
      {"Shift+A, then 100 bytes of extended cut text cut after 3, SIGTERM",
       cutTextAfter(shiftAndA, -100), End::Sigterm},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeVncServer server;
    ASSERT_EQ(startProxy(server.port()), "");
    RfbTestClient client;
    ASSERT_EQ(client.connect("127.0.0.1", proxy_.port()), "");
    const std::vector<uint8_t> pointer = {5, 0, 0, 1, 0, 1};
    ASSERT_TRUE(client.sendRaw(row.bytes));
    ASSERT_TRUE(client.sendRaw(pointer));
    ASSERT_TRUE(server.waitForBytes(0, pointer.size() + 1));
    EXPECT_FALSE(server.held(0).empty()) << "the row must hold a key";
    if (row.end == End::SighupThenSigterm) {
      ::kill(proxy_.pid(), SIGHUP);
      ASSERT_TRUE(proxy_.waitForLog("SIGHUP: reloading, the sessions go on")) << proxy_.log();
      // The session goes on.
      size_t before = server.received(0).size();
      ASSERT_TRUE(client.sendRaw(pointer));
      EXPECT_TRUE(server.waitForBytes(0, before + pointer.size()));
    }
    if (row.end == End::ClientCloses) {
      client.close();
      ASSERT_TRUE(server.waitForClose(0));
      EXPECT_EQ(proxy_.stop(SIGTERM), 0);
    } else {
      int status = proxy_.stop(SIGTERM);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      ASSERT_TRUE(server.waitForClose(0));
    }
    EXPECT_EQ(server.held(0), std::vector<std::string>{}) << proxy_.log();
  }
}

// QEMU reads an extended key event's keycode as its low 16 bits: the proxy
// reads it so too, so that a high bit takes no key around the filter, and
// drops a keycode the key path has no key for.
TEST_F(ProxyTest, AKeycodeIsReadAsQemuReadsItAndOnePastTheKeysDropped) {
  constexpr uint16_t kBracket = 0x1A;
  std::vector<KeyEvent> bracket = {{kBracket, true, '['}, {kBracket, false, '['}};
  std::vector<uint8_t> translated = expectedFor(bracket);
  ASSERT_NE(translated, messagesOf(bracket)) << "the row must show a translation";
  FakeVncServer server;
  ASSERT_EQ(startProxy(server.port()), "");
  RfbTestClient client;
  ASSERT_EQ(client.connect("127.0.0.1", proxy_.port()), "");
  for (uint32_t keycode : {0x1001Au, 0x100u, 0x10000u, 0u}) {
    ASSERT_TRUE(client.sendExtendedKey(true, '[', keycode));
    ASSERT_TRUE(client.sendExtendedKey(false, '[', keycode));
  }
  const std::vector<uint8_t> pointer = {5, 0, 0, 1, 0, 1};
  ASSERT_TRUE(client.sendRaw(pointer));
  std::vector<uint8_t> expected = translated;
  expected.insert(expected.end(), pointer.begin(), pointer.end());
  ASSERT_TRUE(server.waitForBytes(0, expected.size()));
  EXPECT_EQ(server.received(0), expected);
  EXPECT_TRUE(proxy_.waitForLog("keycode 0 or past 0xFF")) << proxy_.log();
  EXPECT_EQ(occurrences(proxy_.log(), "keycode 0 or past 0xFF"), 1);
}

// Each stage of the handshake that can wait on a peer, with a deadline of
// 1 s: the client is let go and the proxy says why.
TEST_F(ProxyTest, EveryWaitOfTheHandshakeHasADeadline) {
  const struct {
    const char* name;
    ServerScript script;
    // The client's bytes (after reading the version); `ready` sends
    // ClientInit too.
    std::vector<uint8_t> says;
    bool fullAcceptQueue;
    bool unreachable;
    const char* logged;
  } rows[] = {
      {"the client chooses None and sends no ClientInit",
       {},
       {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n', 1},
       false,
       false,
       "the handshake took longer than 1 s"},
      {"the server sends no ServerInit",
       {.stallBeforeServerInit = true},
       {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n', 1, 1},
       false,
       false,
       "the handshake took longer than 1 s"},
      {"the server's accept queue is full",
       {},
       {},
       true,
       false,
       "the handshake took longer than 1 s"},
      {"a refusal to a client that says nothing",
       {},
       {},
       false,
       true,
       "cannot reach the VNC server"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeVncServer server(row.script);
    uint16_t serverPort = server.port();
    int queueFd = -1;
    std::vector<int> queued;
    if (row.fullAcceptQueue || row.unreachable) {
      // A listener that never accepts, its queue filled; or a port where
      // nothing listens.
      queueFd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(queueFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      socklen_t length = sizeof address;
      ::getsockname(queueFd, reinterpret_cast<sockaddr*>(&address), &length);
      serverPort = ntohs(address.sin_port);
      if (row.fullAcceptQueue) {
        ::listen(queueFd, 0);
        for (int i = 0; i < 4; ++i) {
          int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
          ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
          queued.push_back(fd);
        }
      }
    }
    ASSERT_EQ(startProxy(serverPort, {"--handshake-timeout=1"}), "");
    RawClient client(proxy_.port());
    if (!row.fullAcceptQueue) {
      EXPECT_EQ(client.read(12).size(), 12u);
      if (!row.says.empty()) {
        ASSERT_TRUE(client.send(row.says));
      }
    }
    client.readToEnd();
    EXPECT_TRUE(client.closedByPeer()) << proxy_.log();
    EXPECT_TRUE(proxy_.waitForLog(row.logged)) << proxy_.log();
    EXPECT_EQ(proxy_.stop(SIGTERM), 0);
    for (int fd : queued) ::close(fd);
    if (queueFd >= 0) ::close(queueFd);
  }
}

// A hundred connections that never finish the handshake take no handle: a
// client that does gets one. One address may have 10 handshakes under way
// (--handshakes-per-address); the next from it is refused with the reason.
TEST_F(ProxyTest, SilentConnectionsLockNoClientOut) {
  FakeVncServer server;
  ASSERT_EQ(startProxy(server.port(), {"--handshake-timeout=3"}), "");
  constexpr int kSilent = 100;
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < kSilent; ++i) {
    // Ten addresses, ten connections each: each address at its cap.
    std::string from = "127.0.1." + std::to_string(1 + i % 10);
    silent.push_back(std::make_unique<RawClient>(proxy_.port(), from));
    ASSERT_EQ(silent.back()->read(12).size(), 12u) << i;
    ASSERT_TRUE(silent.back()->send("RFB 003.008\n"));
    ASSERT_EQ(silent.back()->read(2).size(), 2u);
    ASSERT_TRUE(silent.back()->send(std::vector<uint8_t>{1}));
  }
  RfbTestClient client;
  EXPECT_EQ(client.connect("127.0.0.1", proxy_.port()), "");
  EXPECT_TRUE(proxy_.waitForLog("ready, RFB 3.8, handle 1\n")) << proxy_.log();
  RawClient eleventh(proxy_.port(), "127.0.1.1");
  eleventh.read(12);
  ASSERT_TRUE(eleventh.send("RFB 003.008\n"));
  std::string refused = eleventh.readToEnd();
  EXPECT_NE(refused.find("10 handshakes from 127.0.1.1 are under way"), std::string::npos)
      << refused;
  // The bound: every one of them is let go at the deadline.
  for (int i = 0; i < kSilent; ++i) {
    silent[i]->readToEnd();
    EXPECT_TRUE(silent[i]->closedByPeer()) << i;
  }
}

// Out of file descriptors the accept loop waits between tries and logs the
// failure once, then how many tries failed. The bound: backing off from
// 50 ms to 1 s, the 3 s until the deadlines free descriptors take a few
// tries, never 40; a loop that retried at once would take millions.
TEST_F(ProxyTest, PastTheFileLimitTheAcceptLoopBacksOffAndLogsOnce) {
#if defined(__SANITIZE_ADDRESS__)
  // UndefinedBehaviorSanitizer's vptr check tests memory through a pipe:
  // in a process out of descriptors it reports every virtual call.
  GTEST_SKIP() << "the sanitizers' vptr check needs descriptors the test takes away";
#endif
  FakeVncServer server;
  proxy_.limitOpenFiles(40);
  ASSERT_EQ(startProxy(server.port(), {"--handshake-timeout=3"}), "");
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 60; ++i) {
    silent.push_back(
        std::make_unique<RawClient>(proxy_.port(), "127.0.2." + std::to_string(1 + i % 30)));
  }
  ASSERT_TRUE(proxy_.waitForLog("accept: working again after", 1, 30000)) << proxy_.log();
  std::string log = proxy_.log();
  size_t at = log.find("working again after ") + 20;
  EXPECT_EQ(occurrences(log.substr(0, at), "accept: Too many open files"), 1)
      << log.substr(0, 4000);
  int tries = std::stoi(log.substr(at));
  std::printf("failed accepts while out of descriptors: %d\n", tries);
  EXPECT_LT(tries, 40);
  silent.clear();
  // The proxy serves again once the connections it took are gone.
  std::string refused = "not tried";
  for (int i = 0; i < 50 && !refused.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RfbTestClient client;
    refused = client.connect("127.0.0.1", proxy_.port());
  }
  std::string end = proxy_.log();
  EXPECT_EQ(refused, "") << end.substr(end.size() - std::min<size_t>(end.size(), 3000));
}

// A peer that takes nothing for the write timeout (1 s here) ends its
// session: its handle comes back and SIGTERM still ends the proxy.
TEST_F(ProxyTest, APeerThatStopsReadingEndsItsSession) {
  const struct {
    const char* name;
    ServerScript script;
    const char* logged;
  } rows[] = {
      {"the server", {.stopReading = true}, "ended: the VNC server took nothing for 1 s"},
      {"the client", {.pushBytes = uint64_t{1} << 32}, "ended: the client took nothing for 1 s"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeVncServer server(row.script);
    ASSERT_EQ(startProxy(server.port(), {"--write-timeout=1"}), "");
    RawClient client(proxy_.port());
    ASSERT_TRUE(client.handshake());
    // Shift held, then pointer events until nothing more is taken.
    ASSERT_TRUE(client.send(messagesOf({{kLeftShift, true, 0xFFE1}})));
    std::vector<uint8_t> pointers;
    for (int i = 0; i < 10000; ++i) pointers.insert(pointers.end(), {5, 0, 0, 1, 0, 1});
    size_t at = 0;
    for (int i = 0; i < 20000 && !proxy_.waitForLog(row.logged, 1, 0); ++i) {
      size_t sent = client.sendSome(std::span(pointers).subspan(at));
      at = (at + sent) % pointers.size();
      if (sent == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(proxy_.waitForLog(row.logged)) << proxy_.log();
    EXPECT_TRUE(proxy_.waitForLog("handle 1 closed")) << proxy_.log();
    EXPECT_EQ(proxy_.stop(SIGTERM), 0);
  }
}

// The bound of a session's memory with the host events its keys become: a
// client that holds right Shift, right Ctrl and right Alt and repeats a key
// (each repeat several host events) and never reads.
TEST_F(ProxyTest, KeysThatBecomeManyHostEventsStayWithinTheSessionsBuffers) {
  std::vector<KeyEvent> held = {
      {0x36, true, 0xFFE2}, {kRightCtrl, true, 0xFFE4}, {0xB8, true, 0xFFEA}};
  std::vector<KeyEvent> once = held, twice = held;
  once.push_back({kA, true, 'a'});
  twice.insert(twice.end(), 2, {kA, true, 'a'});
  size_t perRepeat = expectedFor(twice).size() - expectedFor(once).size();
  std::printf("host event bytes a repeat: %zu\n", perRepeat);
  ASSERT_GE(perRepeat, 5 * 12u) << "the row must expand each repeat";
  FakeVncServer server({.keepBytes = 0});
  ASSERT_EQ(startProxy(server.port()), "");
  long before = proxy_.residentKiB();
  RawClient client(proxy_.port());
  ASSERT_TRUE(client.handshake());
  std::vector<uint8_t> stream = messagesOf(held);
  constexpr size_t kRepeats = (2u << 20) / 12;
  std::vector<uint8_t> repeat = messagesOf({{kA, true, 'a'}});
  for (size_t i = 0; i < kRepeats; ++i) stream.insert(stream.end(), repeat.begin(), repeat.end());
  ASSERT_TRUE(client.send(stream));
  size_t expected = expectedFor(held).size() + kRepeats * perRepeat;
  for (int i = 0; i < 6000 && server.receivedCount(0) < expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(server.receivedCount(0), expected);
  long after = proxy_.residentKiB();
  // The bound: the session's input and output buffers (at most 256 KiB each), and
  // 1 MiB of slack for the allocator (4 MiB under AddressSanitizer, which
  // pads and quarantines every block).
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kBoundKiB = 512 + 4096;
#else
  constexpr long kBoundKiB = 512 + 1024;
#endif
  std::printf("proxy resident memory: %ld KiB before the session, %ld KiB after %zu repeats\n",
              before, after, kRepeats);
  EXPECT_LT(after - before, kBoundKiB) << "before " << before << " KiB, after " << after << " KiB";
}

// Failures reach the client and the log with their reason, escaped and cut
// to a line, without the terminators of a C string, in the proxy's words
// when the server gave none, and security types by their whole value.
TEST_F(ProxyTest, FailuresCarryTheirReasonEscapedAndCut) {
  const struct {
    const char* name;
    ServerScript script;
    int minor;
    const char* reasonHas;
  } rows[] = {
      {"a refusal of 100 KiB",
       {.securityTypes = {}, .refusal = std::string(100 * 1024, 'r')},
       8,
       "bytes left out"},
      {"a refusal of 64 KiB of control bytes",
       {.securityTypes = {}, .refusal = std::string(64 * 1024, '\x01')},
       8,
       "\\x01\\x01"},
      {"a refusal with its C string's terminators",
       {.securityTypes = {}, .refusal = std::string("no more sessions\0\0", 18)},
       8,
       "no more sessions"},
      {"a refusal without its reason in RFB 3.3",
       {.securityTypes = {}, .refusalWithoutReason = true},
       3,
       "the VNC server refused the connection and gave no reason"},
      {"a refusal without its reason in RFB 3.8",
       {.securityTypes = {}, .refusalWithoutReason = true},
       8,
       "the VNC server refused the connection and gave no reason"},
      {"type 257 in RFB 3.3", {.v33Type = 257}, 3, "security type type 257 cannot be relayed"},
      {"type 275 in RFB 3.3", {.v33Type = 275}, 3, "security type type 275 cannot be relayed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeVncServer server(row.script);
    ASSERT_EQ(startProxy(server.port()), "");
    RfbTestClient client;
    std::string refused = client.connect("127.0.0.1", proxy_.port(), row.minor);
    EXPECT_NE(refused.find(row.reasonHas), std::string::npos) << refused.substr(0, 400);
    // A terminator counted in the length is no part of the text.
    EXPECT_FALSE(refused.ends_with("\\x00")) << refused.substr(0, 400);
    // A cut message is 400 bytes, each escaped as up to four.
    EXPECT_LT(refused.size(), 2048u);
    ASSERT_TRUE(proxy_.waitForLog("ended:")) << proxy_.log();
    std::string log = proxy_.log();
    EXPECT_NE(log.find(row.reasonHas), std::string::npos) << log.substr(0, 2000);
    size_t longest = 0;
    for (size_t at = 0, next; at < log.size(); at = next + 1) {
      next = log.find('\n', at);
      if (next == std::string::npos) next = log.size();
      longest = std::max(longest, next - at);
    }
    EXPECT_LT(longest, 2048u);
    EXPECT_EQ(proxy_.stop(SIGTERM), 0);
  }
}

TEST(ProxyCommandLine, SaysWhatItTakesAndWarnsOfEveryAddress) {
  for (const char* value : {"-1", "0", "x"}) {
    ProxyRun run =
        runProxy({"--server=127.0.0.1:5900", std::string("--handshake-timeout=") + value});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << run.status;
    EXPECT_NE(run.log.find(std::string("--handshake-timeout '") + value +
                           "' is not a number of seconds 1-65535"),
              std::string::npos)
        << run.log;
    EXPECT_EQ(run.log.find("----"), std::string::npos) << run.log;
  }
  // Every address, on a port a listener of 127.0.0.1 holds: the proxy warns,
  // then cannot listen, so nothing is opened beyond loopback.
  FakeVncServer busy;
  ProxyRun run =
      runProxy({"--server=127.0.0.1:5900", "--listen=0.0.0.0:" + std::to_string(busy.port())});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status << run.log;
  EXPECT_NE(run.log.find("warning: listening on 0.0.0.0, every address of this machine"),
            std::string::npos)
      << run.log;
}

}  // namespace
}  // namespace roravuze::vncproxy::testing
