#include "client/files/incoming_file.hpp"

#include <fmt/format.h>

#include <memory>
#include <string_view>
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

namespace {

// File names are bytes on Linux and UTF-16 units on Windows; either way broken parts become U+FFFD.
template <class Char>
std::string native_name_text(std::basic_string_view<Char> native) {
    if constexpr (sizeof(Char) == 1) {
        return to_utf8_lossy(native);
    } else {
        static_assert(sizeof(Char) == sizeof(char16_t));
        return utf16_to_utf8_lossy(
            std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
    }
}

}  // namespace

std::string file_name_text(const std::filesystem::path& name) {
    return native_name_text(std::basic_string_view<std::filesystem::path::value_type>(name.native()));
}

std::string drop_unfinished_files(std::map<std::uint64_t, std::unique_ptr<IncomingFile>> files,
                                  std::string_view text) {
    std::string note;
    if (files.size() == 1)
        note = not_received_text(files.begin()->second->file.name(), ReceiveFailure::Interrupted);
    else if (files.size() > 1)
        note = fmt::format("{} arquivos não recebidos (transferência interrompida)", files.size());
    files.clear();  // removes what they had written
    if (note.empty()) return std::string(text);
    if (text.empty()) return note;
    return fmt::format("{}{} {}", text, text.back() == '.' ? "" : ".", note);
}

namespace {

// A start that replaces an open transfer of the same id adds none.
bool room_for(ClientShared& shared, std::uint64_t id) {
    std::lock_guard lock(shared.incoming_files_mutex);
    return shared.incoming_files.size() < kMaxOpenIncomingFiles || shared.incoming_files.contains(id);
}

}  // namespace

void start_incoming_file(ClientShared& shared, std::uint64_t id, std::string_view name) {
    // Only the network thread starts transfers, so the room found here is still there below.
    if (!room_for(shared, id)) {
        set_file_failure_status(shared, not_received_text(sanitize_file_name(name), ReceiveFailure::TooMany));
        return;
    }
    const auto folder = received_files_folder();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    auto created = ReceivedFile::begin(folder, name);
    if (!created) return;
    auto entry = std::make_unique<IncomingFile>(IncomingFile{std::move(*created)});
    std::map<std::uint64_t, std::unique_ptr<IncomingFile>> replaced;
    {
        std::lock_guard lock(shared.incoming_files_mutex);
        if (auto& slot = shared.incoming_files[id]) replaced.emplace(id, std::exchange(slot, nullptr));
        shared.incoming_files[id] = std::move(entry);
    }
    const bool file_lost = !replaced.empty();
    std::string status = drop_unfinished_files(
        std::move(replaced), fmt::format("Recebendo arquivo: {}", sanitize_file_name(name)));
    if (file_lost) {
        set_file_failure_status(shared, std::move(status));
    } else {
        set_status(shared, std::move(status));
    }
}

void append_incoming_chunk(ClientShared& shared, std::uint64_t id, std::span<const std::uint8_t> data) {
    std::unique_ptr<IncomingFile> failed;
    {
        std::lock_guard lock(shared.incoming_files_mutex);
        auto found = shared.incoming_files.find(id);
        if (found == shared.incoming_files.end() || found->second->file.append(data)) return;
        failed = std::move(found->second);
        shared.incoming_files.erase(found);  // the rest of the transfer is ignored
    }
    set_file_failure_status(shared, not_received_text(failed->file.name(), *failed->file.failure()));
}

void finish_incoming_file(ClientShared& shared, std::uint64_t id) {
    std::lock_guard lock(shared.incoming_files_mutex);
    auto found = shared.incoming_files.find(id);
    if (found == shared.incoming_files.end()) return;
    std::unique_ptr<IncomingFile> done = std::move(found->second);
    shared.incoming_files.erase(found);
    auto path = done->file.finish(shared.received_names);
    if (!path) {
        set_file_failure_status(shared, not_received_text(done->file.name(), *done->file.failure()));
        return;
    }
    set_status(shared, fmt::format("Arquivo recebido: {} (pasta \"Tarvo Recebidos\" na Área de Trabalho)",
                                   file_name_text(path->filename())));
}

}  // namespace tarvo::client
