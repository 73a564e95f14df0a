// SPDX-License-Identifier: MIT
// HTTPS where httplib has TLS: served with a certificate and its key, and
// refused at start with a reason when they are not a usable pair.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "http_fixture.h"
#include "http_service.h"

namespace {

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT

// Starts vandd::HttpServer with certificate and key options and checks whether start accepts them.
// With OpenSSL support in httplib, the fixture first starts a backend and makes a throwaway pair,
// and each test passes that backend's service to servers of its own. Without it, a single test
// expects start to fail. The servers ask for port 0, so the system picks a free one and port()
// tells the clients which.
class VanddHttpTls : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(backend_.Start(error)) << error;
        cert_ = dir_.path() + "/cert.pem";
        key_ = dir_.path() + "/key.pem";
        // The pair is self-signed and its key unencrypted (-nodes), so nothing asks for a
        // passphrase. This needs the openssl program on the path; when it fails, the assertion
        // below keeps the test body from running.
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                                    key_ + " -out " + cert_ + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    TempDir dir_;
    HttpBackend backend_;
    std::string cert_, key_;
};

TEST_F(VanddHttpTls, ServesHttpsWithACertificateAndItsKey) {
    vandd::HttpServer server;
    vandd::HttpOptions options;
    options.listen = "127.0.0.1:0";
    options.tokenFile = dir_.path() + "/token";
    options.tlsCert = cert_;
    options.tlsKey = key_;
    std::string error;
    ASSERT_TRUE(server.start(backend_.service(), options, error)) << error;
    EXPECT_TRUE(server.tls());
    // The token file ends in a newline, which must not get into the header: only the 64 digits are
    // taken.
    const std::string token = ReadAll(options.tokenFile).substr(0, 64);

    httplib::SSLClient secure("127.0.0.1", server.port());
    // No authority vouches for a self-signed certificate, so verification would end the handshake
    // before any request.
    secure.enable_server_certificate_verification(false);
    auto res = secure.Get("/api/v1/scales", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200) << res->body;

    httplib::Client plain("127.0.0.1", server.port());
    plain.set_read_timeout(5, 0);
    auto refused = plain.Get("/healthz");
    // Passes when no response comes at all and also when one comes with another status; only a 200
    // over plain HTTP fails.
    EXPECT_FALSE(refused && refused->status == 200);
    server.stop();
}

TEST_F(VanddHttpTls, UnusableCertificatesAreRefusedAtStart) {
    struct Case {
        const char* name;
        std::string cert, key;
    } cases[] = {
        {"no key", cert_, ""},
        {"no certificate", "", key_},
        {"missing certificate", dir_.path() + "/none.pem", key_},
        {"the key as certificate", key_, key_},
        {"the certificate as key", cert_, cert_},
    };
    // The last two cases name files that exist, so checking for existence is not enough to refuse
    // them. Each case gets a new server, so no state carries over from a refused start.
    for (const Case& c : cases) {
        vandd::HttpServer server;
        vandd::HttpOptions options;
        options.listen = "127.0.0.1:0";
        options.tokenFile = dir_.path() + "/token";
        options.tlsCert = c.cert;
        options.tlsKey = c.key;
        std::string error;
        EXPECT_FALSE(server.start(backend_.service(), options, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

#else

TEST(VanddHttpTls, TlsOptionsAreRefusedWithoutTlsSupport) {
    TempDir dir;
    HttpBackend backend;
    std::string error;
    ASSERT_TRUE(backend.Start(error)) << error;
    vandd::HttpServer server;
    vandd::HttpOptions options;
    options.listen = "127.0.0.1:0";
    options.tokenFile = dir.path() + "/token";
    options.tlsCert = dir.path() + "/cert.pem";
    options.tlsKey = dir.path() + "/key.pem";
    EXPECT_FALSE(server.start(backend.service(), options, error));
    // Neither file was created, so a failure alone could also mean a missing certificate; the text
    // shows that the build is the reason.
    EXPECT_NE(error.find("without TLS"), std::string::npos) << error;
}

#endif

}  // namespace
