#include "tech/file_send.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include <fmt/format.h>
#include <glib.h>

#include "codec.hpp"
#include "detached_thread.hpp"
#include "random.hpp"
#include "tech/client_queue.hpp"

namespace tarvo::tech {
namespace {

class ReadOnlyFile {
public:
    // Folders and other things that are not regular files count as not openable.
    static std::optional<ReadOnlyFile> open(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        ReadOnlyFile file(fd);
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) return std::nullopt;
        return file;
    }
    ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    std::uint64_t size() const {
        struct stat info {};
        return fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    }

    // Bytes read, 0 at the end, nothing on a read error.
    std::optional<std::size_t> read(std::uint8_t* buffer, std::size_t capacity) {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, capacity);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return std::nullopt;
        }
    }

private:
    explicit ReadOnlyFile(int fd) : fd_(fd) {}
    int fd_;
};

bool send_waiting(ClientQueueSender& queue, const TechMsg& message) {
    return queue.send_wait(encode_tech_msg_or_empty(message));
}

enum class FileOutcome { Sent, Failed, QueueClosed };

FileOutcome send_one_file(ReadOnlyFile& file, const std::string& name, ClientQueueSender& queue) {
    const std::uint64_t id = random_u64();
    if (!send_waiting(queue, TechMsg{TechMsg::FileStart{id, name, file.size()}}))
        return FileOutcome::QueueClosed;
    Bytes buffer(kFileChunkSize, 0);
    FileOutcome outcome = FileOutcome::Sent;
    for (;;) {
        const std::optional<std::size_t> n = file.read(buffer.data(), buffer.size());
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
    const std::filesystem::path last = path.filename();
    if (last.empty() || last == "." || last == "..") return "arquivo";
    const std::string& raw = last.native();
    gchar* valid = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
    std::string name(valid);
    g_free(valid);
    return name;
}

void tech_file_send_thread(std::vector<std::filesystem::path> paths, TechStatePtr state,
                           std::shared_ptr<ClientQueueSender> queue) {
    for (const std::filesystem::path& path : paths) {
        const std::string name = file_send_name(path);
        std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path);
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
