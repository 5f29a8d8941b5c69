#pragma once

// The client user's file for the technician, sent on a thread of its own.

#include <filesystem>
#include <string>
#include <variant>

#include "client/client_shared.hpp"
#include "client/files/file_send_ports.hpp"
#include "result.hpp"

namespace tarvo::client {

// Starts a detached file_send_thread and returns at once.
void spawn_send_file_thread(ClientSharedPtr shared, std::filesystem::path path);

void file_send_thread(ClientSharedPtr shared, std::filesystem::path path);

Result<std::monostate> send_file(ClientShared& shared, const std::filesystem::path& path,
                                 const std::string& name);

}  // namespace tarvo::client
