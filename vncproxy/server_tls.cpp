// SPDX-License-Identifier: MIT
// The VeNCrypt client of the proxy: version, subtype, then TLS with the
// server's certificate checked.
#include "server_tls.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <cstdio>
#include <fstream>

#include "tls_credentials.h"

namespace roravuze::vncproxy {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using boost::system::error_code;

// A file the proxy must read at start, or why it cannot.
std::string unreadable(const std::string& option, const std::string& path) {
  if (path.empty()) return option + " is empty";
  std::ifstream file(path, std::ios::binary);
  if (!file) return "cannot read " + option + " '" + path + "'";
  return "";
}

struct Subtype {
  uint32_t value;
  const char* name;
};

constexpr std::array kSubtypeNames = {
    Subtype{256, "Plain"},     Subtype{257, "TLSNone"},  Subtype{258, "TLSVnc"},
    Subtype{259, "TLSPlain"},  Subtype{260, "X509None"}, Subtype{261, "X509Vnc"},
    Subtype{262, "X509Plain"}, Subtype{263, "TLSSASL"},  Subtype{264, "X509SASL"},
};

uint32_t bigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

std::string offeredNames(std::span<const uint32_t> offered) {
  std::string names;
  for (uint32_t subtype : offered) {
    if (!names.empty()) names += ", ";
    names += veNCryptSubtypeName(subtype);
  }
  return names.empty() ? "none" : names;
}

}  // namespace

std::string loadServerTls(const ServerTlsFiles& files, ssl::context& context) {
  if (std::string why = unreadable("--server-ca", files.ca); !why.empty()) return why;
  if (files.cert.empty() != files.key.empty()) {
    return "--server-cert and --server-key go together";
  }
  error_code error;
  context.set_verify_mode(ssl::verify_peer, error);
  context.load_verify_file(files.ca, error);
  if (error) return "--server-ca '" + files.ca + "' holds no certificate: " + error.message();
  if (files.cert.empty()) return "";
  return useCertificateAndKey(context, "--server-cert", files.cert, "--server-key", files.key);
}

uint32_t chooseVeNCryptSubtype(std::span<const uint32_t> offered) {
  for (uint32_t wanted : {kVeNCryptX509None, kVeNCryptX509Vnc}) {
    for (uint32_t subtype : offered) {
      if (subtype == wanted) return wanted;
    }
  }
  return 0;
}

std::string veNCryptSubtypeName(uint32_t subtype) {
  for (const Subtype& known : kSubtypeNames) {
    if (known.value == subtype) return known.name;
  }
  return "subtype " + std::to_string(subtype);
}

asio::awaitable<VeNCryptOutcome> startVeNCrypt(ssl::stream<asio::ip::tcp::socket>& server,
                                               std::string_view host) {
  auto& plain = server.next_layer();
  error_code error;
  auto ok = asio::redirect_error(asio::use_awaitable, error);
  auto failed = [&](std::string why) { return VeNCryptOutcome{0, std::move(why)}; };

  // The server's highest version, ours (0.2), and its answer.
  uint8_t version[2] = {};
  co_await asio::async_read(plain, asio::buffer(version), ok);
  if (error) co_return failed("the server closed during VeNCrypt: " + error.message());
  if (version[0] != 0 || version[1] < 2) {
    co_return failed("the server offers VeNCrypt " + std::to_string(version[0]) + "." +
                     std::to_string(version[1]) + ", the proxy speaks 0.2");
  }
  const uint8_t ours[2] = {0, 2};
  co_await asio::async_write(plain, asio::buffer(ours), ok);
  uint8_t status = 0xFF;
  if (!error) co_await asio::async_read(plain, asio::buffer(&status, 1), ok);
  if (error) co_return failed("the server closed during VeNCrypt: " + error.message());
  if (status != 0) co_return failed("the server refused VeNCrypt 0.2");

  // Its subtypes, and ours.
  uint8_t count = 0;
  co_await asio::async_read(plain, asio::buffer(&count, 1), ok);
  std::array<uint8_t, 255 * 4> listed{};
  if (!error && count > 0) {
    co_await asio::async_read(plain, asio::buffer(listed.data(), count * 4u), ok);
  }
  if (error) co_return failed("the server closed during VeNCrypt: " + error.message());
  std::array<uint32_t, 255> offered{};
  for (size_t i = 0; i < count; ++i) offered[i] = bigEndian32(&listed[i * 4]);
  const std::span<const uint32_t> offers(offered.data(), count);
  const uint32_t subtype = chooseVeNCryptSubtype(offers);
  if (subtype == 0) {
    co_return failed(
        "the server offers no VeNCrypt subtype with a certificate (X509None or "
        "X509Vnc), only: " +
        offeredNames(offers));
  }
  const uint8_t choice[4] = {0, 0, static_cast<uint8_t>(subtype >> 8),
                             static_cast<uint8_t>(subtype)};
  co_await asio::async_write(plain, asio::buffer(choice), ok);
  uint8_t accepted = 0;
  if (!error) co_await asio::async_read(plain, asio::buffer(&accepted, 1), ok);
  if (error) co_return failed("the server closed during VeNCrypt: " + error.message());
  if (accepted != 1) co_return failed("the server refused " + veNCryptSubtypeName(subtype));

  // TLS, the certificate checked against the CA and the target's host.
  const std::string name(host);
  X509_VERIFY_PARAM* check = SSL_get0_param(server.native_handle());
  error_code numeric;
  asio::ip::make_address(name, numeric);
  if (numeric) {
    // A name: checked against the certificate's names, and sent as SNI.
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(check, name.c_str(), name.size());
    SSL_set_tlsext_host_name(server.native_handle(), name.c_str());
  } else {
    X509_VERIFY_PARAM_set1_ip_asc(check, name.c_str());
  }
  co_await server.async_handshake(ssl::stream_base::client, ok);
  if (error) {
    const long verified = SSL_get_verify_result(server.native_handle());
    if (verified != X509_V_OK) {
      co_return failed("the server's certificate does not check out for '" + name +
                       "': " + X509_verify_cert_error_string(verified));
    }
    co_return failed("TLS with the server failed: " + error.message());
  }
  co_return VeNCryptOutcome{subtype, ""};
}

}  // namespace roravuze::vncproxy
