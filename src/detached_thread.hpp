#pragma once

// Threads of both roles are detached and never joined; one that cannot be started ends the
// process, as any other internal fault does.

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

namespace tarvo {

template <class Body>
void spawn_detached(Body&& body) {
    try {
        std::thread(std::forward<Body>(body)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

}  // namespace tarvo
