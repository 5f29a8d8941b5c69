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
    if (base.empty()) base = ".";
    return base / "Tarvo";
}

void receive_file_start(TechState& state, ReceivingFiles& files, const ClientMsg::FileStart& start) {
    auto folder = received_files_dir();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // Created exclusively, so two transfers of the same name never share a file.
    auto created = create_unique_file(folder, start.name);
    if (!created) return;
    files.insert_or_assign(start.id, ReceivingFile{std::move(created->file), std::move(created->path)});
    push_log(state, fmt::format("Recebendo arquivo: {}", sanitize_file_name(start.name)));
}

void receive_file_chunk(ReceivingFiles& files, const ClientMsg::FileChunk& chunk) {
    auto open = files.find(chunk.id);
    if (open == files.end()) return;
    open->second.file.write_all(chunk.data);  // a failed write leaves the transfer open
}

void receive_file_end(TechState& state, ReceivingFiles& files, const ClientMsg::FileEnd& end) {
    auto open = files.find(end.id);
    if (open == files.end()) return;
    auto path = std::move(open->second.path);
    open->second.file.close();
    files.erase(open);
    std::error_code ignored;
    auto full_path = std::filesystem::absolute(path, ignored);
    push_log(state, fmt::format("Arquivo salvo em {}",
                                to_utf8_lossy((full_path.empty() ? path : full_path).string())));
}

}  // namespace tarvo::tech
