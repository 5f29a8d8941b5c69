// The client's TLS trust on Windows: OpenSSL with the anchors of the Windows ROOT store, against a
// TLS server on 127.0.0.1, the peer checked by host name as the connection does.

#include <windows.h>

#include <wincrypt.h>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_trust.hpp"
#include "tls_test_certificates.hpp"

namespace tarvo {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

std::vector<unsigned char> der_of(const char* pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem, -1), &BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), &X509_free);
    if (!certificate) return {};
    const int length = i2d_X509(certificate.get(), nullptr);
    std::vector<unsigned char> der(static_cast<std::size_t>(length));
    unsigned char* out = der.data();
    i2d_X509(certificate.get(), &out);
    return der;
}

// The current user's ROOT store, as a user who installs a CA would change it.
class RootStore {
public:
    RootStore() : store_(::CertOpenSystemStoreW(0, L"ROOT")) {}
    ~RootStore() {
        if (store_ == nullptr) return;
        // Wine keeps a change only when it is committed and the store closed with force.
        ::CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
        ::CertCloseStore(store_, CERT_CLOSE_STORE_FORCE_FLAG);
    }
    bool add(const std::vector<unsigned char>& der) {
        return ::CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(), DWORD(der.size()),
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != 0;
    }
    void remove(const std::vector<unsigned char>& der) {
        PCCERT_CONTEXT wanted =
            ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), DWORD(der.size()));
        if (wanted == nullptr) return;
        PCCERT_CONTEXT found;
        while ((found = ::CertFindCertificateInStore(store_, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted,
                                                     nullptr)) != nullptr)
            ::CertDeleteCertificateFromStore(found);  // frees `found`
        ::CertFreeCertificateContext(wanted);
    }

private:
    HCERTSTORE store_;
};

// One TLS handshake with a server on 127.0.0.1 that shows `certificate`; true when the client,
// trusting the system's anchors, verified the server as `host_name`.
bool verified(const char* certificate, const char* key, const std::string& host_name) {
    asio::io_context io;
    ssl::context server_context(ssl::context::tls_server);
    server_context.use_certificate_chain(asio::buffer(certificate, std::strlen(certificate)));
    server_context.use_private_key(asio::buffer(key, std::strlen(key)), ssl::context::pem);
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    std::thread server([&] {
        ssl::stream<tcp::socket> stream(io, server_context);
        boost::system::error_code error;
        acceptor.accept(stream.next_layer(), error);
        if (!error) stream.handshake(ssl::stream_base::server, error);
    });

    ssl::context client_context(ssl::context::tls_client);
    platform::load_system_trust(client_context.native_handle());
    ssl::stream<tcp::socket> client(io, client_context);
    boost::system::error_code error;
    client.next_layer().connect(acceptor.local_endpoint(), error);
    if (!error) {
        SSL_set_tlsext_host_name(client.native_handle(), host_name.c_str());
        client.set_verify_mode(ssl::verify_peer);
        client.set_verify_callback(ssl::host_name_verification(host_name));
        client.handshake(ssl::stream_base::client, error);
    }
    client.next_layer().close();
    server.join();
    return !error;
}

// One case after the other: the store is shared by every process of the Wine prefix.
TEST(SystemTrust, ServerIsVerifiedOnlyWithTheCaInTheRootStoreAndTheRightName) {
    const auto ca = der_of(test::tls::ca_pem);
    ASSERT_FALSE(ca.empty());
    RootStore{}.remove(ca);
    EXPECT_FALSE(verified(test::tls::localhost_pem, test::tls::localhost_key, "localhost")) << "no CA";

    ASSERT_TRUE(RootStore{}.add(ca));
    EXPECT_TRUE(verified(test::tls::localhost_pem, test::tls::localhost_key, "localhost")) << "CA trusted";
    EXPECT_FALSE(verified(test::tls::elsewhere_pem, test::tls::elsewhere_key, "localhost"))
        << "wrong host name";

    RootStore{}.remove(ca);
    EXPECT_FALSE(verified(test::tls::localhost_pem, test::tls::localhost_key, "localhost")) << "CA removed";
}

}  // namespace
}  // namespace tarvo
