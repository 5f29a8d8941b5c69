/*
 * Runs the loopback listener on a pool of threads sharing one io_context. server_thread builds the
 * pool and starts local_server, which binds the port and then stays in accept_connections; that
 * loop spawns a handle_connection coroutine per client. Connections share the TechState, while the
 * list of clients still to say Hello belongs to the accept loop alone. When local_server ends, its
 * completion handler stops the io_context and the threads are joined.
 */
#include "tech/server/local_server.hpp"

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <thread>
#include <vector>

#include "tech/server/connection.hpp"

namespace tarvo::tech {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// "Address already in use (os error 98)": the system's text and its code, as the log shows it.
std::string describe_bind_error(const boost::system::error_code& error) {
    // The number is an operating system code only in the system category; other categories number
    // their errors themselves, so just their text is shown.
    if (error.category() == boost::system::system_category())
        return fmt::format("{} (os error {})", error.message(), error.value());
    return error.message();
}

// Returns nothing on success. Each step runs only if the one before succeeded, so the error
// reported is the first. The reuse option acts at bind and must be set between open and bind.
std::optional<boost::system::error_code> bind_loopback(tcp::acceptor& acceptor, std::uint16_t port) {
    boost::system::error_code error;
    tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) return error;
    return std::nullopt;
}

}  // namespace

namespace {

// Errors that say the process or the system is out of descriptors or memory: accepting again at
// once would only spin until a connection ends.
bool out_of_resources(const boost::system::error_code& error) {
    return error == asio::error::no_descriptors ||
           error == boost::system::errc::too_many_files_open_in_system ||
           error == asio::error::no_buffer_space || error == asio::error::no_memory;
}

constexpr auto kAcceptBackOff = std::chrono::milliseconds(100);

}  // namespace

// The acceptor is held by reference across suspensions, so it must outlive this coroutine.
asio::awaitable<void> accept_connections(tcp::acceptor& acceptor, TechStatePtr state,
                                         ConnectionLimits limits) {
    auto executor = co_await asio::this_coro::executor;
    std::deque<std::shared_ptr<PendingTicket>> waiting_hello;  // oldest first
    asio::steady_timer back_off(executor);
    // Set while accepting keeps failing for lack of resources, so a long shortage gives one log
    // line instead of one every 100 ms. The next accepted connection clears it.
    bool starved = false;
    for (;;) {
        // The new socket gets its own strand as executor: handlers of one connection never
        // overlap, though several threads run the io_context. as_tuple delivers errors as values
        // instead of exceptions.
        auto [error, socket] =
            co_await acceptor.async_accept(asio::make_strand(executor), asio::as_tuple(asio::use_awaitable));
        if (error) {
            // The acceptor was cancelled or closed, the one way out of this loop by return.
            if (error == asio::error::operation_aborted || !acceptor.is_open()) co_return;
            if (out_of_resources(error)) {
                if (!starved)
                    push_log(*state, fmt::format("Não foi possível aceitar uma conexão: {}",
                                                 describe_bind_error(error)));
                starved = true;
                back_off.expires_after(kAcceptBackOff);
                co_await back_off.async_wait(asio::as_tuple(asio::use_awaitable));
            }
            // Other errors concern a single connection attempt, so accepting resumes without a
            // pause.
            continue;
        }
        starved = false;
        // Connections that have not said Hello yet are bounded. When they fill their places the
        // oldest is closed rather than the newcomer, so a client that dials again gets in even
        // while someone holds every place.
        std::erase_if(waiting_hello, [](const auto& ticket) { return !ticket->held(); });
        // Released tickets are gone by now, so the front is the oldest client still waiting. The
        // empty test matters for a limit of 0, where there may be nothing to evict; the newcomer
        // is still let in.
        if (waiting_hello.size() >= limits.max_pending && !waiting_hello.empty()) {
            waiting_hello.front()->evict();
            waiting_hello.pop_front();
        }
        // The list and the connection's slot share the ticket. It is copied into the list first,
        // because the move into the slot leaves this pointer null.
        auto ticket = std::make_shared<PendingTicket>();
        waiting_hello.push_back(ticket);
        PendingSlot slot(std::move(ticket));
        // Failing to turn off send coalescing costs only latency, so the connection goes on.
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        // Taken before the socket is moved: within the co_spawn call the order in which arguments
        // are evaluated is not fixed.
        auto strand = socket.get_executor();
        asio::co_spawn(strand, handle_connection(std::move(socket), state, limits, std::move(slot)),
                       asio::detached);
    }
}

asio::awaitable<void> local_server(TechStatePtr state, std::uint16_t port) {
    tcp::acceptor acceptor(co_await asio::this_coro::executor);
    if (auto error = bind_loopback(acceptor, port)) {
        push_log(*state,
                 fmt::format("Não foi possível abrir a porta {}: {}", port, describe_bind_error(*error)));
        co_return;
    }
    push_log(*state, fmt::format("Servidor local ativo em 127.0.0.1:{}", port));
    // The acceptor lives in this coroutine's frame, which stays alive until the accept loop
    // returns.
    co_await accept_connections(acceptor, state);
}

void server_thread(TechStatePtr state, std::uint16_t port) {
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    // An optional lets construction happen inside the try block while the io_context, which cannot
    // be moved, lives on after it.
    std::optional<asio::io_context> built;
    try {
        built.emplace(static_cast<int>(workers));
    } catch (const std::exception&) {
        std::fputs("runtime\n", stderr);
        std::abort();
    }
    asio::io_context& runtime = *built;
    auto work = asio::make_work_guard(runtime);
    // Runs when local_server returns or throws; the exception itself is dropped. stop makes run
    // return in every worker without waiting for open connections.
    asio::co_spawn(runtime, local_server(std::move(state), port), [&](std::exception_ptr) {
        work.reset();
        runtime.stop();
    });
    std::vector<std::thread> pool;
    try {
        // Starts at 1 because the calling thread is a worker too: 8 processors give 7 new threads
        // plus this one.
        for (unsigned i = 1; i < workers; ++i) pool.emplace_back([&runtime] { runtime.run(); });
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
    runtime.run();
    // The workers use runtime by reference, so they must finish before it is destroyed.
    for (auto& worker : pool) worker.join();
}

}  // namespace tarvo::tech
