#include "communication/client/auth_options.h"

#include <gtest/gtest.h>

namespace ovra::communication {
namespace {

TEST(ClientCertificateAuthOptions, EmptyLooksOnlyAtTheBytes) {
    ClientCertificateAuthOptions options;
    EXPECT_TRUE(options.empty());
    options.privateKeyPassword = "pass";
    EXPECT_TRUE(options.empty());
    options.certificate = {0x30};
    EXPECT_FALSE(options.empty());
}

TEST(ClientCertificateAuthOptions, OrderingIsStrictAndFieldByField) {
    ClientCertificateAuthOptions a;
    a.certificate = {1, 2};
    a.privateKeyType = "PEM";
    ClientCertificateAuthOptions b = a;
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);

    b.privateKeyType = "DER";
    EXPECT_NE(a < b, b < a);

    // A byte prefix orders first whatever the later fields say.
    ClientCertificateAuthOptions prefix;
    prefix.certificate = {1};
    prefix.privateKeyType = "ZZZ";
    EXPECT_TRUE(prefix < a);
    EXPECT_FALSE(a < prefix);

    // Bytes compare as unsigned values.
    ClientCertificateAuthOptions high;
    high.certificate = {0xFF};
    EXPECT_TRUE(prefix < high);
    ClientCertificateAuthOptions highPassword, lowPassword;
    highPassword.certificatePassword = "\xFF";
    lowPassword.certificatePassword = "a";
    EXPECT_TRUE(lowPassword < highPassword);
}

TEST(ServerAuthOptions, CopiesAreIndependent) {
    ServerAuthOptions source;
    source.username = L"bob";
    source.clientCertificate.emplace();
    source.clientCertificate->certificate = {1};
    source.clientCertificate->privateKey = {2};
    source.clientCertificate->certificatePassword = "c";
    source.clientCertificate->privateKeyPassword = "k";
    source.clientCertificate->privateKeyType = "PEM";

    ServerAuthOptions copy = source;
    source.clientCertificate->certificate = {9};
    source.clientCertificate->privateKeyType = "DER";
    EXPECT_EQ(copy.clientCertificate->certificate, std::vector<unsigned char>{1});
    EXPECT_EQ(copy.clientCertificate->privateKey, std::vector<unsigned char>{2});
    EXPECT_EQ(copy.clientCertificate->certificatePassword, "c");
    EXPECT_EQ(copy.clientCertificate->privateKeyPassword, "k");
    EXPECT_EQ(copy.clientCertificate->privateKeyType, "PEM");

    copy = ServerAuthOptions();
    EXPECT_FALSE(copy.username);
    EXPECT_FALSE(copy.ignoreSslErrors);
    EXPECT_EQ(copy.authMethod, ServerAuthOptions::kBasic);
}

}  // namespace
}  // namespace ovra::communication
