#include "client/files/file_send_thread.hpp"

#include "detached_thread.hpp"

namespace tarvo::client {

namespace {

FileSendPorts ports_of(ClientShared& shared) {
    return {[&shared](const ClientMsg& msg) { return send_client_msg(shared, msg); },
            [&shared](std::string text) { set_status(shared, std::move(text)); },
            [&shared](std::string text) { set_file_failure_status(shared, std::move(text)); }};
}

}  // namespace

void spawn_send_file_thread(ClientSharedPtr shared, std::filesystem::path path) {
    spawn_detached([shared = std::move(shared), path = std::move(path)]() mutable {
        file_send_thread(std::move(shared), std::move(path));
    });
}

void file_send_thread(ClientSharedPtr shared, std::filesystem::path path) {
    send_file_and_report(ports_of(*shared), path);
}

Result<std::monostate> send_file(ClientShared& shared, const std::filesystem::path& path,
                                 const std::string& name) {
    return send_file_via(ports_of(shared), path, name);
}

}  // namespace tarvo::client
