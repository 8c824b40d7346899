// SPDX-License-Identifier: MIT
// The proxy's VeNCrypt client against QEMU's own VNC server with x509
// credentials: the server's certificate checked against the CA and the
// host, the proxy's certificate shown, and the RFB stream going on inside
// TLS up to ServerInit; through the proxy program, with a password inside
// TLS too, to the guest's keyboard driver.
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "guest_keys.h"
#include "proxy_process.h"
#include "qemu_guest.h"
#include "rfb_test_client.h"
#include "server_tls.h"
#include "test_certificates.h"

namespace roravuze::vncproxy::testing {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;

TEST(VeNCryptSubtypeTest, TakesOnlyTheSubtypesThatCheckTheCertificate) {
  struct Row {
    std::vector<uint32_t> offered;
    uint32_t chosen;
  };
  // clang-format off
  const Row rows[] = {
      {{260},                kVeNCryptX509None},
      {{261},                kVeNCryptX509Vnc},
      {{261, 260},           kVeNCryptX509None},
      {{257, 258, 259},      0},  // anonymous TLS: no certificate to check
      {{256, 262, 263, 264}, 0},
      {{},                   0},
  };
  // clang-format on
  for (const Row& row : rows) EXPECT_EQ(chooseVeNCryptSubtype(row.offered), row.chosen);
  EXPECT_EQ(veNCryptSubtypeName(261), "X509Vnc");
  EXPECT_EQ(veNCryptSubtypeName(1000), "subtype 1000");
}

class ServerTlsTest : public GuestKeyTest {
 protected:
  void SetUp() override {
    GuestKeyTest::SetUp();
    if (std::string why = certificatesUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    char pattern[] = "/tmp/roravuze-tls.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(makeTestCertificates(dir_), "");
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    GuestKeyTest::TearDown();
  }

  std::string file(const char* name) const { return dir_ + "/" + name; }
  // The CA that signed the guest's certificate, and the proxy's own.
  ServerTlsFiles clientFiles() const {
    return {file("ca-cert.pem"), file("client-cert.pem"), file("client-key.pem")};
  }

  // Starts GUEST with a VNC server that requires VeNCrypt with this test's
  // certificates, and PASSWORD inside when there is one; the test is
  // skipped where there is no guest image.
  void startTlsGuest(guest::QemuGuest& guest, const char* password = nullptr) {
    const std::string imageDir = guest::imageDirFromEnvironment();
    if (const std::string reason = guest::unavailableReason(imageDir); !reason.empty()) {
      GTEST_SKIP() << reason;
    }
    guest.setVncTls(dir_);
    if (password != nullptr) guest.setVncPassword(password);
    ASSERT_EQ(guest.start(imageDir), "") << guest.qemuOutput();
  }

  std::string dir_;
};

TEST_F(ServerTlsTest, FilesAreCheckedAtStart) {
  struct Row {
    ServerTlsFiles files;
    std::string error;  // a part of the message; "" when they load
  };
  const Row rows[] = {
      {{file("ca-cert.pem"), "", ""}, ""},
      {{file("ca-cert.pem"), file("client-cert.pem"), file("client-key.pem")}, ""},
      {{"", "", ""}, "--server-ca is empty"},
      {{file("missing.pem"), "", ""}, "cannot read --server-ca"},
      {{file("ca.ext"), "", ""}, "holds no certificate"},
      {{file("ca-cert.pem"), file("client-cert.pem"), ""}, "go together"},
      {{file("ca-cert.pem"), file("missing.pem"), file("client-key.pem")},
       "--server-cert '" + file("missing.pem") + "': No such file or directory"},
      {{file("ca-cert.pem"), file("client-cert.pem"), file("server-key.pem")}, "--server-key '"},
  };
  std::ofstream(file("ca.ext")) << "not a certificate\n";
  for (const Row& row : rows) {
    ssl::context context(ssl::context::tls_client);
    const std::string error = loadServerTls(row.files, context);
    if (row.error.empty()) {
      EXPECT_EQ(error, "") << row.files.ca;
    } else {
      EXPECT_NE(error.find(row.error), std::string::npos) << error;
    }
  }
}

// Reaches QEMU's VNC server through VeNCrypt with FILES for HOST; on
// success reads inside TLS the VNC Authentication challenge, or
// SecurityResult and ServerInit, giving the framebuffer's width as
// "width N".
std::string reach(uint16_t port, const ServerTlsFiles& files, const std::string& host) {
  asio::io_context io;
  ssl::context context(ssl::context::tls_client);
  if (std::string why = loadServerTls(files, context); !why.empty()) return why;
  ssl::stream<asio::ip::tcp::socket> server(io, context);
  std::string result;
  auto talk = [&]() -> asio::awaitable<void> {
    auto& plain = server.next_layer();
    co_await plain.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
    std::array<char, 12> version{};
    co_await asio::async_read(plain, asio::buffer(version), asio::use_awaitable);
    co_await asio::async_write(plain, asio::buffer("RFB 003.008\n", 12), asio::use_awaitable);
    uint8_t count = 0;
    co_await asio::async_read(plain, asio::buffer(&count, 1), asio::use_awaitable);
    std::vector<uint8_t> types(count);
    co_await asio::async_read(plain, asio::buffer(types), asio::use_awaitable);
    if (std::find(types.begin(), types.end(), kSecurityVeNCrypt) == types.end()) {
      result = "VeNCrypt not offered";
      co_return;
    }
    co_await asio::async_write(plain, asio::buffer(&kSecurityVeNCrypt, 1), asio::use_awaitable);
    VeNCryptOutcome outcome = co_await startVeNCrypt(server, host);
    if (!outcome.error.empty()) {
      result = outcome.error;
      co_return;
    }
    if (outcome.subtype == kVeNCryptX509Vnc) {
      std::array<uint8_t, 16> challenge{};
      co_await asio::async_read(server, asio::buffer(challenge), asio::use_awaitable);
      result = "X509Vnc challenge read";
      co_return;
    }
    std::array<uint8_t, 4> securityResult{};
    co_await asio::async_read(server, asio::buffer(securityResult), asio::use_awaitable);
    const uint8_t shared = 1;
    co_await asio::async_write(server, asio::buffer(&shared, 1), asio::use_awaitable);
    std::array<uint8_t, 24> serverInit{};
    co_await asio::async_read(server, asio::buffer(serverInit), asio::use_awaitable);
    result = veNCryptSubtypeName(outcome.subtype) + " result " + std::to_string(securityResult[3]) +
             " width " + std::to_string(serverInit[0] << 8 | serverInit[1]);
  };
  asio::co_spawn(io, talk(), [&](std::exception_ptr failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      result = std::string("failed: ") + e.what();
    }
  });
  io.run_for(std::chrono::seconds(30));
  return result;
}

TEST_F(ServerTlsTest, QemuIsReachedOnlyWithTheRightCertificates) {
  guest::QemuGuest guest;
  startTlsGuest(guest);
  if (IsSkipped() || HasFatalFailure()) return;

  const ServerTlsFiles good = clientFiles();
  struct Row {
    const char* what;
    ServerTlsFiles files;
    std::string host;
    std::string result;  // a part of what reach() gives
  };
  const Row rows[] = {
      {"the right CA, by address", good, "127.0.0.1", "X509None result 0 width "},
      {"the right CA, by name", good, "localhost", "X509None result 0 width "},
      {"a CA that signed nothing of the server's",
       {file("other-ca-cert.pem"), good.cert, good.key},
       "127.0.0.1",
       "certificate does not check out"},
      {"a name the certificate does not hold", good, "127.0.0.2", "does not check out"},
      {"no certificate of the proxy's: the server refuses",
       {good.ca, "", ""},
       "127.0.0.1",
       "failed"},
  };
  for (const Row& row : rows) {
    const std::string result = reach(guest.vncPort(), row.files, row.host);
    EXPECT_NE(result.find(row.result), std::string::npos) << row.what << ": " << result;
  }
}

// QEMU asking for a password inside VeNCrypt: the VeNCrypt client reaches
// the challenge; the proxy program offers its client VNC Authentication and
// relays the challenge, the response and the server's SecurityResult inside
// TLS. A wrong password gets the server's failure and takes no handle, so
// the right one after it gets handle 1, and its keys reach the guest as the
// filter says.
TEST_F(ServerTlsTest, APasswordInsideTlsIsX509VncAndTheProxyRelaysIt) {
  if (!guest::RfbTestClient::canAuthenticate())
    GTEST_SKIP() << "the test client has no DES (nettle)";
  guest::QemuGuest guest;
  startTlsGuest(guest, "secret");
  if (IsSkipped() || HasFatalFailure()) return;
  const ServerTlsFiles good = clientFiles();
  EXPECT_EQ(reach(guest.vncPort(), good, "127.0.0.1"), "X509Vnc challenge read");

  // Rows of one setting, the proxy's, a row for each session let in.
  const std::vector<GuestRow> keys = guestRows();
  ASSERT_GE(keys.size(), 2u);
  const keypath::rows::Setting& setting = keys[0].setting;
  ASSERT_EQ(keys[1].setting.country, setting.country);
  ASSERT_EQ(keys[1].setting.srcType, setting.srcType);
  std::vector<std::string> args = settingOptions(setting, setting.dstType);
  args.insert(args.end(),
              {"--server=localhost:" + std::to_string(guest.vncPort()), "--server-ca=" + good.ca,
               "--server-cert=" + good.cert, "--server-key=" + good.key});
  ProxyProcess proxy;
  ASSERT_EQ(proxy.start(args), "");

  struct Row {
    int minor;
    const char* password;
    std::string result;  // what the client's handshake gives, the server's reason in 3.8
    std::string logged;  // how a refused session ends in the log: with no handle
  };
  const Row rows[] = {
      {8, "not it", "security failed: Authentication failed",
       "authentication failed: Authentication failed"},
      {8, "secret", "", ""},
      {7, "secre", "security failed: (no reason)", "authentication failed"},
      {7, "secret", "", ""},
      // QEMU refuses RFB 3.3 when it requires VeNCrypt, and gives no reason.
      {3, "secret",
       "server refused: roravuze-vncproxy: the VNC server refused the connection and gave no "
       "reason",
       "the VNC server refused the connection and gave no reason"},
  };
  std::vector<GuestKey> typed;
  size_t letIn = 0;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(std::string("RFB 3.") + std::to_string(row.minor) + ", " + row.password);
    const std::string session = "session " + std::to_string(i + 1) + " from 127.0.0.1: ";
    guest::RfbTestClient client;
    client.setPassword(row.password);
    const std::string result = client.connect("127.0.0.1", proxy.port(), row.minor);
    if (!row.result.empty()) {
      EXPECT_EQ(result, row.result) << proxy.log();
      EXPECT_TRUE(proxy.waitForLog(session + "ended: " + row.logged + "\n")) << proxy.log();
      EXPECT_EQ(proxy.log().find(session + "ready"), std::string::npos) << proxy.log();
      continue;
    }
    ASSERT_EQ(result, "") << proxy.log();
    EXPECT_GT(client.width(), 0);
    EXPECT_TRUE(proxy.waitForLog(session + "TLS with the VNC server, VeNCrypt X509Vnc"))
        << proxy.log();
    EXPECT_TRUE(
        proxy.waitForLog(session + "ready, RFB 3." + std::to_string(row.minor) + ", handle 1\n"))
        << proxy.log();
    ASSERT_EQ(client.enableExtendedKeyEvents(), "") << proxy.log();
    const GuestRow& keyRow = keys[letIn++];
    const FilterWord word = keyPathAndToolAgree(keyRow, setting.dstType);
    for (const keypath::KeyEvent& event : keyRow.client) {
      EXPECT_TRUE(client.sendExtendedKey(event.down, event.keysym, event.keycode));
    }
    const std::vector<GuestKey> wanted = keysTheGuestGets(word.host);
    typed.insert(typed.end(), wanted.begin(), wanted.end());
    EXPECT_EQ(guestKeys(guest::keyEvents(guest.waitForKeyEvents(2 * typed.size()))), typed)
        << keyRow.name << ": " << guest::describe(guest.events());
    EXPECT_TRUE(client.finish(std::chrono::seconds(10))) << proxy.log();
    EXPECT_TRUE(proxy.waitForLog(session + "ended:")) << proxy.log();
  }
  EXPECT_EQ(letIn, 2u);
  EXPECT_EQ(proxy.stop(SIGTERM), 0) << proxy.log();
}

// The proxy program in front of QEMU's TLS-only VNC server: with
// --server-ca it is the VeNCrypt client and offers its own client None;
// without, the client is told why it cannot go on.
TEST_F(ServerTlsTest, TheProxyReachesATlsOnlyServerWithServerCa) {
  guest::QemuGuest guest;
  startTlsGuest(guest);
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string server = "--server=localhost:" + std::to_string(guest.vncPort());
  const ServerTlsFiles good = clientFiles();
  const std::vector<std::string> withCa = {
      server, "--server-ca=" + good.ca, "--server-cert=" + good.cert, "--server-key=" + good.key};
  struct Row {
    std::vector<std::string> args;
    int minor;
    std::string result;  // what the client's handshake gives
  };
  const Row rows[] = {
      {withCa, 8, ""},
      // The client gets no SecurityResult after None, the proxy reads it.
      {withCa, 7, ""},
      {{server}, 8, "give --server-ca to reach it through VeNCrypt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.args.size()) + " options, RFB 3." + std::to_string(row.minor));
    ProxyProcess proxy;
    ASSERT_EQ(proxy.start(row.args), "");
    guest::RfbTestClient client;
    const std::string result = client.connect("127.0.0.1", proxy.port(), row.minor);
    if (row.result.empty()) {
      EXPECT_EQ(result, "") << proxy.log();
      EXPECT_GT(client.width(), 0);
      EXPECT_TRUE(proxy.waitForLog("TLS with the VNC server, VeNCrypt X509None")) << proxy.log();
      EXPECT_TRUE(proxy.waitForLog("ready, RFB 3." + std::to_string(row.minor) + ", handle 1"))
          << proxy.log();
    } else {
      EXPECT_NE(result.find(row.result), std::string::npos) << result;
    }
    EXPECT_EQ(proxy.stop(SIGTERM), 0);
  }
}

}  // namespace
}  // namespace roravuze::vncproxy::testing
