#include "received_file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/file_move.hpp"
#include "platform/random.hpp"
#include "platform/unheld_file.hpp"

namespace tarvo {
namespace {

// A few tries: only another writer that drew the same 64 random bits takes a temporary name first.
constexpr int kTemporaryNameAttempts = 8;
constexpr std::string_view kTemporaryPrefix = ".tarvo-recebendo-";
constexpr std::size_t kTemporaryDigits = 16;

bool is_temporary_name(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits || !name.starts_with(kTemporaryPrefix))
        return false;
    return name.find_first_not_of("0123456789abcdef", kTemporaryPrefix.size()) == std::string_view::npos;
}

std::string_view reason_text(ReceiveFailure why) {
    switch (why) {
        case ReceiveFailure::NoSpace:
            return "espaço em disco insuficiente";
        case ReceiveFailure::WriteError:
            return "erro ao gravar";
        case ReceiveFailure::NoFreeName:
            return "nenhum nome livre na pasta";
        case ReceiveFailure::Interrupted:
            return "transferência interrompida";
        case ReceiveFailure::TooMany:
            return "transferências simultâneas demais";
    }
    return "erro ao gravar";
}

}  // namespace

std::string not_received_text(std::string_view name, ReceiveFailure why) {
    return fmt::format("Arquivo não recebido: {} ({})", name, reason_text(why));
}

void remove_stale_temporary_files(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path& path = entries->path();
        if (is_temporary_name(path.filename().string())) platform::remove_unheld_file(path);
    }
}

ReceiveDisk real_receive_disk() {
    ReceiveDisk disk;
    disk.free_bytes = [](const std::filesystem::path& path) -> std::optional<std::uint64_t> {
        std::error_code error;
        const auto space = std::filesystem::space(path, error);
        if (error) return std::nullopt;
        return space.available;
    };
    disk.move = [](const std::filesystem::path& from, const std::filesystem::path& to) {
        switch (platform::move_file_no_replace(from, to)) {
            case platform::MoveOutcome::Moved:
                return ClaimOutcome::Claimed;
            case platform::MoveOutcome::TargetExists:
                return ClaimOutcome::Taken;
            case platform::MoveOutcome::Failed:
                break;
        }
        return ClaimOutcome::Failed;
    };
    return disk;
}

std::optional<ReceivedFile> ReceivedFile::begin(const std::filesystem::path& folder,
                                                std::string_view received_name, ReceiveDisk disk) {
    std::string name = fit_file_name_length(sanitize_file_name(received_name));
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        // Hidden, and never a name that the numbering rule hands out for a received file.
        auto temp = folder / fmt::format("{}{:0{}x}", kTemporaryPrefix, random_u64(), kTemporaryDigits);
        if (auto file = OutputFile::create_new(temp))
            return ReceivedFile(folder, std::move(name), std::move(temp), std::move(*file), std::move(disk));
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

ReceivedFile::ReceivedFile(std::filesystem::path folder, std::string name, std::filesystem::path temp,
                           OutputFile file, ReceiveDisk disk)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      temp_(std::move(temp)),
      file_(std::move(file)),
      disk_(std::move(disk)) {}

ReceivedFile::ReceivedFile(ReceivedFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      temp_(std::exchange(other.temp_, {})),
      file_(std::move(other.file_)),
      disk_(std::move(other.disk_)),
      failure_(other.failure_) {}

ReceivedFile& ReceivedFile::operator=(ReceivedFile&& other) noexcept {
    if (this != &other) {
        discard();
        folder_ = std::move(other.folder_);
        name_ = std::move(other.name_);
        temp_ = std::exchange(other.temp_, {});
        file_ = std::move(other.file_);
        disk_ = std::move(other.disk_);
        failure_ = other.failure_;
    }
    return *this;
}

ReceivedFile::~ReceivedFile() {
    discard();
}

void ReceivedFile::discard() {
    file_.close();
    if (temp_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(temp_, ignored);
    temp_.clear();
}

void ReceivedFile::fail(ReceiveFailure why) {
    if (!failure_) failure_ = why;
    discard();  // what was written is of no use and gives its space back at once
}

bool ReceivedFile::append(std::span<const std::uint8_t> data) {
    if (failure_ || temp_.empty()) return false;
    // The announced length is not trusted: the space is looked at for every chunk.
    if (auto free = disk_.free_bytes ? disk_.free_bytes(temp_) : std::nullopt;
        free && (*free < disk_.margin || *free - disk_.margin < data.size())) {
        fail(ReceiveFailure::NoSpace);
        return false;
    }
    if (!file_.write_all(data)) {
        fail(ReceiveFailure::WriteError);
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> ReceivedFile::finish(NameNumbering& names) {
    if (failure_ || temp_.empty()) return std::nullopt;
    if (!file_.close()) {
        fail(ReceiveFailure::WriteError);
        return std::nullopt;
    }
    auto final_path = names.claim(
        folder_, name_, [this](const std::filesystem::path& target) { return disk_.move(temp_, target); });
    if (!final_path) {
        fail(ReceiveFailure::NoFreeName);
        return std::nullopt;
    }
    temp_.clear();
    return final_path;
}

}  // namespace tarvo
