// SPDX-License-Identifier: MIT
// Reading the certificate and key: each file read once, whole and bounded,
// then handed to OpenSSL, whose own reason is kept in the error.
#include "tls_credentials.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace roravuze::vncproxy {
namespace {

namespace ssl = boost::asio::ssl;

// A PEM chain or key is a few KiB; more is not such a file.
constexpr std::size_t kLargestFile = 1024 * 1024;

// "--cert 'PATH'", the way an operator's message names a file.
std::string named(const std::string& option, const std::string& path) {
  return option + " '" + path + "'";
}

bool readFile(const std::string& option, const std::string& path, std::string& text,
              std::string& error) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = named(option, path) + ": " + (errno != 0 ? std::strerror(errno) : "cannot be read");
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad() || text.size() > kLargestFile) {
    error = named(option, path) + ": " + (in.bad() ? "cannot be read" : "too large");
    return false;
  }
  return true;
}

std::string openSslReason(const boost::system::error_code& error) {
  unsigned long code = ERR_peek_last_error();
  std::string reason = code != 0 ? ERR_reason_error_string(code) : error.message();
  ERR_clear_error();
  return reason;
}

}  // namespace

std::string useCertificateAndKey(ssl::context& context, const std::string& certificateOption,
                                 const std::string& certificatePath, const std::string& keyOption,
                                 const std::string& keyPath) {
  std::string certificate, key, error;
  if (!readFile(certificateOption, certificatePath, certificate, error)) return error;
  if (!readFile(keyOption, keyPath, key, error)) return error;
  boost::system::error_code failure;
  ERR_clear_error();
  // The key first: a certificate that is not its own then leaves it
  // unset, which the check below reports as a mismatch.
  context.use_private_key(boost::asio::buffer(key), ssl::context::pem, failure);
  if (failure) return named(keyOption, keyPath) + ": " + openSslReason(failure);
  context.use_certificate_chain(boost::asio::buffer(certificate), failure);
  if (failure) return named(certificateOption, certificatePath) + ": " + openSslReason(failure);
  if (SSL_CTX_check_private_key(context.native_handle()) != 1) {
    ERR_clear_error();
    return named(keyOption, keyPath) + " is not the key of " +
           named(certificateOption, certificatePath);
  }
  return "";
}

std::shared_ptr<ssl::context> loadListenerTls(const ListenerTlsFiles& files, std::string& error) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
  context->set_options(ssl::context::default_workarounds | ssl::context::single_dh_use);
  error = useCertificateAndKey(*context, "--cert", files.certificate, "--key", files.key);
  if (!error.empty()) return nullptr;
  return context;
}

}  // namespace roravuze::vncproxy
