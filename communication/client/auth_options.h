// How a client authenticates itself: HTTP credentials, a TLS client certificate, and whether
// the server's certificate is checked.
//
//   ovra::communication::ServerAuthOptions auth;
//   auth.username = L"bob";
//   auth.password = L"secret";
//   auth.authMethod = ovra::communication::ServerAuthOptions::kDigest;
#pragma once

#include <boost/optional/optional.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra::communication {

// A TLS client certificate with its private key, both as file content.
struct ClientCertificateAuthOptions {
    // True when neither certificate nor key holds a byte; the texts are not looked at.
    bool empty() const { return certificate.empty() && privateKey.empty(); }
    // Orders by the five fields in declaration order (bytes as unsigned values, a prefix
    // before the longer text); the handle cache keys on it.
    bool operator<(const ClientCertificateAuthOptions& other) const;

    std::vector<unsigned char> certificate;
    std::vector<unsigned char> privateKey;
    std::string certificatePassword;
    std::string privateKeyPassword;
    // The key's format as libcurl takes it ("PEM", "DER", ...).
    std::string privateKeyType;
};

// HTTP authentication and TLS options of a client or a request.
struct ServerAuthOptions {
    static constexpr uint32_t kBasic = 0;
    static constexpr uint32_t kDigest = 1;

    // 1 digest; any other value basic.
    uint32_t authMethod = kBasic;
    // Authentication is configured only when set.
    boost::optional<std::wstring> username;
    // Empty: the user name goes with an empty password.
    boost::optional<std::wstring> password;
    boost::optional<ClientCertificateAuthOptions> clientCertificate;
    // True turns off verification of the server's certificate and host name.
    bool ignoreSslErrors = false;
};

}  // namespace ovra::communication
