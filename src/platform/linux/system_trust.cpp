#include "platform/system_trust.hpp"

#include <openssl/ssl.h>

namespace tarvo::platform {

bool load_system_trust(SSL_CTX* context) {
    return SSL_CTX_set_default_verify_paths(context) == 1;
}

}  // namespace tarvo::platform
