#pragma once

// Certificates made for one test with the openssl tool: a CA, and server certificates signed by
// it for "localhost" and 127.0.0.1, and for a host name that the tests never dial.

#include <filesystem>
#include <optional>

#include "support/ws_test_server.hpp"

namespace tarvo::test {

struct TestCertificates {
    std::filesystem::path ca_file;  // hand it to OpenSSL as the trust store (SSL_CERT_FILE)
    TlsFiles localhost;
    TlsFiles wrong_host;
};

// Writes them into `folder`; nothing when the openssl tool fails.
std::optional<TestCertificates> make_test_certificates(const std::filesystem::path& folder);

}  // namespace tarvo::test
