// SPDX-License-Identifier: MIT
// A certificate and its key read into an OpenSSL context: the web
// listener's (--cert, --key) and the proxy's own toward VNC servers
// (--server-cert, --server-key).
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace roravuze::vncproxy {

struct ListenerTlsFiles {
  std::string certificate;  // PEM: the certificate, then any intermediates
  std::string key;          // PEM: its private key
};

// Puts the PEM certificate chain at CERTIFICATE and its private key at KEY
// into CONTEXT, each file read once, whole and bounded; "" or why not,
// naming the file by its option (CERTIFICATE_OPTION, KEY_OPTION): missing,
// unreadable, not PEM, or a key that is not the certificate's.
std::string useCertificateAndKey(boost::asio::ssl::context& context,
                                 const std::string& certificateOption,
                                 const std::string& certificate, const std::string& keyOption,
                                 const std::string& key);

// A TLS 1.2-or-later server context holding FILES' certificate and key;
// nullptr with ERROR saying which file is missing, unreadable or wrong,
// or that the key is not the certificate's.
std::shared_ptr<boost::asio::ssl::context> loadListenerTls(const ListenerTlsFiles& files,
                                                           std::string& error);

}  // namespace roravuze::vncproxy
