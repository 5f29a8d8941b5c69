// The Windows build does not hold the client role yet: its Windows back ends (capture, input,
// overlay, window) come later. Until then the entry ends here with a message instead of linking a
// role that would have no screen, input or window to use.

#include <cstdio>
#include <cstdlib>

#include "client/client_shared.hpp"

namespace tarvo {
namespace {

[[noreturn]] void role_missing(const char* role) {
    std::fprintf(stderr, "Tarvo: o papel de %s ainda não existe nesta versão para Windows.\n", role);
    std::fflush(stderr);
    std::exit(EXIT_FAILURE);
}

}  // namespace

namespace client {
void client_main(std::string) { role_missing("cliente"); }
}  // namespace client

}  // namespace tarvo
