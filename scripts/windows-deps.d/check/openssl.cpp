// The version, a digest and a TLS client context.
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <cstdio>
#include <cstring>

int main() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest("abc", 3, md, &len, EVP_sha256(), nullptr);
    // The expected start of the digest: these four bytes and the length of 32 are compared, not
    // the whole digest.
    static const unsigned char abc[4] = {0xba, 0x78, 0x16, 0xbf};
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    std::printf("openssl: %s, sha256 %s, TLS context %s\n", OpenSSL_version(OPENSSL_VERSION),
                len == 32 && std::memcmp(md, abc, 4) == 0 ? "right" : "WRONG", ctx ? "made" : "FAILED");
    // Decided while the context still exists. SSL_CTX_free accepts null, so a failed creation
    // needs no branch.
    bool ok = ctx && len == 32 && std::memcmp(md, abc, 4) == 0;
    SSL_CTX_free(ctx);
    return ok ? 0 : 1;
}
