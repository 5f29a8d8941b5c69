/*
 * Carries a client's file transfer from start through chunks to end, with the open transfers kept
 * in a map by id. A failed or finished transfer leaves the map, and later messages with its id
 * find nothing and are ignored. Outcomes go to the technician's log.
 */
#include "tech/server/received_files.hpp"

#include <fmt/format.h>

#include <system_error>

#include "file_naming.hpp"
#include "platform/known_folders.hpp"
#include "utf8.hpp"

namespace tarvo::tech {

std::filesystem::path received_files_dir() {
    std::filesystem::path base = platform::downloads_folder();
    if (base.empty()) base = platform::home_folder();
    // This last choice is a relative path, which is why receive_file_end makes the path absolute
    // before logging it.
    if (base.empty()) base = ".";
    return base / "Tarvo";
}

namespace {

void log_not_received(TechState& state, const ReceivedFile& file, ReceiveFailure why) {
    push_log(state, not_received_text(file.name(), why));
}

}  // namespace

void receive_file_start(TechState& state, ReceivingFiles& files, const ClientMsg::FileStart& start) {
    auto folder = received_files_dir();
    std::error_code ignored;
    // An error here is not examined; whether begin can create the file decides.
    std::filesystem::create_directories(folder, ignored);
    auto created = ReceivedFile::begin(folder, start.name);
    if (!created) return;
    // The id is already in use: the older transfer is logged and removed first, since emplace
    // would leave an existing entry in place and discard the new file.
    if (auto open = files.find(start.id); open != files.end()) {
        log_not_received(state, open->second.file, ReceiveFailure::Interrupted);
        files.erase(open);
    }
    files.emplace(start.id, ReceivingFile{std::move(*created)});
    push_log(state, fmt::format("Recebendo arquivo: {}", sanitize_file_name(start.name)));
}

void receive_file_chunk(TechState& state, ReceivingFiles& files, const ClientMsg::FileChunk& chunk) {
    auto open = files.find(chunk.id);
    // Leaves in two cases: no open transfer has this id, or the data was appended.
    if (open == files.end() || open->second.file.append(chunk.data)) return;
    log_not_received(state, open->second.file, *open->second.file.failure());
    files.erase(open);  // the rest of the transfer is ignored
}

void receive_file_end(TechState& state, ReceivingFiles& files, NameNumbering& names,
                      const ClientMsg::FileEnd& end) {
    auto open = files.find(end.id);
    if (open == files.end()) return;
    // Taken out of the map before finishing, so the id is free on every path, while the local file
    // still supplies the name and failure for the log.
    ReceivedFile file = std::move(open->second.file);
    files.erase(open);
    auto path = file.finish(names);
    if (!path) {
        log_not_received(state, file, *file.failure());
        return;
    }
    std::error_code ignored;
    // On error absolute returns an empty path, and the log falls back to the path as finish gave
    // it.
    auto full_path = std::filesystem::absolute(*path, ignored);
    push_log(state, fmt::format("Arquivo salvo em {}",
                                to_utf8_lossy((full_path.empty() ? *path : full_path).string())));
}

void drop_receiving_files(TechState& state, ReceivingFiles& files) {
    // Logging comes first because the names are read from the entries that clear destroys.
    for (auto& [id, open] : files) log_not_received(state, open.file, ReceiveFailure::Interrupted);
    files.clear();
}

}  // namespace tarvo::tech
