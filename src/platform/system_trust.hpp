#pragma once

// The certificate authorities that this system trusts, for TLS connections that verify their peer.

struct ssl_ctx_st;

namespace tarvo::platform {

// Adds the system's trust anchors to an OpenSSL client context (Linux: OpenSSL's default
// certificate folders; Windows: the ROOT certificate store of the current user, which includes the
// machine's). False when none could be added: every verification with the context then fails.
bool load_system_trust(ssl_ctx_st* context);

}  // namespace tarvo::platform
