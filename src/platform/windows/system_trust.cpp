#include "platform/system_trust.hpp"

// windows.h and wincrypt.h before OpenSSL: its headers take back the names wincrypt.h defines.
#include <windows.h>

#include <wincrypt.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

namespace tarvo::platform {
namespace {

struct StoreClose {
    void operator()(HCERTSTORE store) const { ::CertCloseStore(store, 0); }
};
using CertStore = std::unique_ptr<void, StoreClose>;

struct X509Free {
    void operator()(X509* certificate) const { ::X509_free(certificate); }
};

}  // namespace

// OpenSSL's own certificate folder means nothing on Windows: the anchors come from the system store.
bool load_system_trust(SSL_CTX* context) {
    X509_STORE* trusted = ::SSL_CTX_get_cert_store(context);
    if (trusted == nullptr) return false;
    const CertStore store(::CertOpenSystemStoreW(0, L"ROOT"));
    if (!store) return false;
    bool added = false;
    PCCERT_CONTEXT entry = nullptr;
    // Each call frees the previous entry; the loop ends with nullptr, which leaves nothing to free.
    while ((entry = ::CertEnumCertificatesInStore(store.get(), entry)) != nullptr) {
        const unsigned char* der = entry->pbCertEncoded;
        const std::unique_ptr<X509, X509Free> certificate(
            ::d2i_X509(nullptr, &der, static_cast<long>(entry->cbCertEncoded)));
        // A certificate OpenSSL cannot read, or one already present, is skipped.
        if (certificate && ::X509_STORE_add_cert(trusted, certificate.get()) == 1) added = true;
    }
    return added;
}

}  // namespace tarvo::platform
