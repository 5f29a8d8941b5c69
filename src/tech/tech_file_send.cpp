#include "tech/tech_file_send.hpp"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "codec.hpp"
#include "detached_thread.hpp"
#include "platform/input_file.hpp"
#include "platform/random.hpp"
#include "sent_file_name.hpp"
#include "tech/client_queue.hpp"

namespace tarvo::tech {
namespace {

bool send_waiting(ClientQueueSender& queue, const TechMsg& message) {
    return queue.send_wait(encode_tech_msg_or_empty(message));
}

enum class FileOutcome { Sent, Failed, QueueClosed };

FileOutcome send_one_file(InputFile& file, const std::string& name, ClientQueueSender& queue) {
    const std::uint64_t id = random_u64();
    if (!send_waiting(queue, TechMsg{TechMsg::FileStart{id, name, file.size().value_or(0)}}))
        return FileOutcome::QueueClosed;
    Bytes buffer(kFileChunkSize, 0);
    FileOutcome outcome = FileOutcome::Sent;
    for (;;) {
        const Result<std::size_t> n = file.read_some(buffer);
        if (!n) {
            outcome = FileOutcome::Failed;
            break;
        }
        if (*n == 0) break;
        const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(*n);
        if (!send_waiting(queue, TechMsg{TechMsg::FileChunk{id, Bytes(buffer.begin(), end)}})) {
            outcome = FileOutcome::Failed;
            break;
        }
    }
    send_waiting(queue, TechMsg{TechMsg::FileEnd{id}});
    return outcome;
}

}  // namespace

std::string file_send_name(const std::filesystem::path& path) {
    return sent_file_name(path);
}

void tech_file_send_thread(std::vector<std::filesystem::path> paths, TechStatePtr state,
                           std::shared_ptr<ClientQueueSender> queue) {
    for (const std::filesystem::path& path : paths) {
        const std::string name = file_send_name(path);
        Result<InputFile> file = InputFile::open(path);
        if (!file) {
            push_log(*state, fmt::format("Não foi possível abrir {}", name));
            continue;
        }
        // A connection that has ended gets no more files, and no "Enviando" line for them.
        if (queue->closed()) return;
        push_log(*state, fmt::format("Enviando {}...", name));
        switch (send_one_file(*file, name, *queue)) {
            case FileOutcome::QueueClosed:
                return;
            case FileOutcome::Sent:
                push_log(*state, fmt::format("Arquivo enviado: {}", name));
                break;
            case FileOutcome::Failed:
                push_log(*state, fmt::format("Falha ao enviar {}", name));
                break;
        }
    }
}

void start_file_send(const TechStatePtr& state, std::vector<std::filesystem::path> paths) {
    auto session = active_session(*state);
    if (!session) return;
    spawn_detached([paths = std::move(paths), state, queue = std::move(session->second)]() mutable {
        tech_file_send_thread(std::move(paths), std::move(state), std::move(queue));
    });
}

std::vector<std::filesystem::path> dropped_file_paths(platform::GuiContext& context) {
    return context.input().dropped_files;
}

}  // namespace tarvo::tech
