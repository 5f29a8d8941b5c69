#pragma once

// Sending one file to the technician as FileStart, its chunks and FileEnd, telling the user
// through the status line how it went.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "client/client_msg_sender.hpp"
#include "result.hpp"

namespace tarvo::client {

inline constexpr std::size_t kFileChunkSize = 262'144;

// Where a file send puts its messages and its status texts.
struct FileSendPorts {
    ClientMsgSender send;
    std::function<void(std::string)> set_status;
    std::function<void(std::string)> report_failure;  // set_status serves when empty
};

// The error of a message that could not be queued.
Error no_connection_error();

// Sends the file at `path` under `name`; stops at the first message that cannot be queued or read
// that fails, without FileEnd then.
Result<std::monostate> send_file_via(const FileSendPorts& ports, const std::filesystem::path& path,
                                     const std::string& name);

// Sends the file and leaves its outcome in the status line.
void send_file_and_report(const FileSendPorts& ports, const std::filesystem::path& path);

}  // namespace tarvo::client
