#include "communication/client/auth_options.h"

#include <tuple>

namespace ovra::communication {

bool ClientCertificateAuthOptions::operator<(const ClientCertificateAuthOptions& other) const {
    // std::vector<unsigned char> and std::string (char_traits<char>::lt compares as unsigned)
    // both order lexicographically with the prefix first.
    return std::tie(certificate, privateKey, certificatePassword, privateKeyPassword,
                    privateKeyType) < std::tie(other.certificate, other.privateKey,
                                               other.certificatePassword, other.privateKeyPassword,
                                               other.privateKeyType);
}

}  // namespace ovra::communication
