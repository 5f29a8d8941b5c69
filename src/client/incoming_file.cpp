#include "client/incoming_file.hpp"

#include <fmt/format.h>

#include <memory>
#include <system_error>
#include <utility>

#include "file_naming.hpp"
#include "platform/known_folders.hpp"
#include "utf8.hpp"

namespace tarvo::client {

std::filesystem::path received_files_folder() {
    std::filesystem::path base = platform::desktop_folder();
    if (base.empty()) base = platform::home_folder();
    if (base.empty()) base = ".";
    return base / kReceivedFilesFolderName;
}

std::string file_name_text(const std::filesystem::path& name) {
    return to_utf8_lossy(name.native());
}

void start_incoming_file(ClientShared& shared, std::uint64_t id, std::string_view name) {
    const auto folder = received_files_folder();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    auto created = create_unique_file(folder, name);
    if (!created) return;
    auto entry =
        std::make_unique<IncomingFile>(IncomingFile{std::move(created->file), std::move(created->path)});
    std::unique_ptr<IncomingFile> replaced;
    {
        std::lock_guard lock(shared.incoming_files_mutex);
        replaced = std::exchange(shared.incoming_files[id], std::move(entry));
    }
    set_status(shared, fmt::format("Recebendo arquivo: {}", sanitize_file_name(name)));
}

void append_incoming_chunk(ClientShared& shared, std::uint64_t id, std::span<const std::uint8_t> data) {
    std::lock_guard lock(shared.incoming_files_mutex);
    auto found = shared.incoming_files.find(id);
    if (found != shared.incoming_files.end())
        found->second->file.write_all(data);  // a failed write is ignored
}

void finish_incoming_file(ClientShared& shared, std::uint64_t id) {
    std::lock_guard lock(shared.incoming_files_mutex);
    auto found = shared.incoming_files.find(id);
    if (found == shared.incoming_files.end()) return;
    std::unique_ptr<IncomingFile> done = std::move(found->second);
    shared.incoming_files.erase(found);
    done->file.close();
    set_status(shared, fmt::format("Arquivo recebido: {} (pasta \"Tarvo Recebidos\" na Área de Trabalho)",
                                   file_name_text(done->path.filename())));
}

}  // namespace tarvo::client
