// What the load-time OpenSSL set-up leaves behind: the GOST engine serves GOST algorithms,
// and the algorithms of ordinary TLS stay OpenSSL's own. OpenSSL 3 has no "rdrand" engine,
// so its random source stays its own as well.
#include "communication/async_http/gost_engine.h"

#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/engine.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <string>

namespace ovra::communication {
namespace {

// The id of the default engine that a look-up returns (releasing its reference), or "".
std::string EngineId(ENGINE* engine) {
    if (!engine) return "";
    const std::string id = ENGINE_get_id(engine);
    ENGINE_finish(engine);
    return id;
}

bool GostEngineInstalled() {
    ENGINE* gost = ENGINE_by_id("gost");
    if (!gost) return false;
    ENGINE_free(gost);
    return true;
}

TEST(OpenSslEnginesTest, LoadMakesGostTheEngineOfGostAlgorithmsOnly) {
    // Nothing of the library has run yet apart from its load; the look-ups see its set-up.
    if (GostEngineInstalled()) {
        EXPECT_EQ(EngineId(ENGINE_get_digest_engine(NID_id_GostR3411_2012_256)), "gost");
        EXPECT_EQ(EngineId(ENGINE_get_cipher_engine(NID_grasshopper_ecb)), "gost");
    }
    EXPECT_EQ(EngineId(ENGINE_get_digest_engine(NID_sha256)), "");
    EXPECT_EQ(EngineId(ENGINE_get_cipher_engine(NID_aes_128_gcm)), "");
    EXPECT_EQ(EngineId(ENGINE_get_cipher_engine(NID_chacha20_poly1305)), "");
    EXPECT_EQ(EngineId(ENGINE_get_default_RSA()), "");
    EXPECT_EQ(EngineId(ENGINE_get_default_EC()), "");
    EXPECT_EQ(EngineId(ENGINE_get_default_RAND()), "");
    EXPECT_EQ(RAND_get_rand_method(), RAND_OpenSSL());
}

TEST(OpenSslEnginesTest, RepeatingTheSetUpChangesNothing) {
    InitOpenSslEngines();
    EXPECT_EQ(EngineId(ENGINE_get_digest_engine(NID_sha256)), "");
    EXPECT_EQ(RAND_get_rand_method(), RAND_OpenSSL());
    EXPECT_EQ(LoadGostEngine().has_value(), !GostEngineInstalled());
}

}  // namespace
}  // namespace ovra::communication
