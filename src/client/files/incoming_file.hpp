#pragma once

// Files that the technician sends during a session, written into "Tarvo Recebidos" on the
// Desktop. Every transfer id maps to one open file until its end or the end of the session; a file
// gets its name there only when it arrived whole.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "client/client_shared.hpp"

namespace tarvo::client {

inline constexpr std::string_view kReceivedFilesFolderName = "Tarvo Recebidos";

// The Desktop, else the home folder, else the current folder; then "Tarvo Recebidos".
std::filesystem::path received_files_folder();

// Each open transfer holds a file descriptor: a start beyond this many open ones is refused and
// the user told (the technician allows more per connection).
inline constexpr std::size_t kMaxOpenIncomingFiles = 8;

// Creates a new file under a safe, free name; a file that cannot be created drops the transfer.
void start_incoming_file(ClientShared& shared, std::uint64_t id, std::string_view name);
void append_incoming_chunk(ClientShared& shared, std::uint64_t id, std::span<const std::uint8_t> data);
void finish_incoming_file(ClientShared& shared, std::uint64_t id);

// Ends transfers cut short (their files are removed) and returns `text` followed by what the user must
// know about them; `text` alone when there were none.
std::string drop_unfinished_files(std::map<std::uint64_t, std::unique_ptr<IncomingFile>> files,
                                  std::string_view text);

// A path component as text, every invalid UTF-8 sequence replaced by U+FFFD.
std::string file_name_text(const std::filesystem::path& name);

}  // namespace tarvo::client
