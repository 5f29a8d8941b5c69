#pragma once

// A file that the peer is sending, written under a hidden temporary name in the received-files folder
// and given its own name only when the whole file arrived: a user never finds a partial file under a
// name that looks finished. Used by both roles.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "file_naming.hpp"
#include "platform/output_file.hpp"

namespace tarvo {

// Free space a transfer always leaves on the target's file system, for the system and other programs.
inline constexpr std::uint64_t kReceiveFreeSpaceMargin = 64ull * 1024 * 1024;

enum class ReceiveFailure {
    NoSpace,      // the next chunk would leave less than the margin free
    WriteError,   // a write or the closing of the file failed
    NoFreeName,   // the name and all its numbered names are taken, or the folder refused the name
    Interrupted,  // the transfer ended without its FileEnd
    TooMany,      // refused at its start: as many transfers as allowed are open already
};

// "Arquivo não recebido: {name} ({reason})", the same text on both roles.
std::string not_received_text(std::string_view name, ReceiveFailure why);

// What a received file needs from the file system beyond writing; tests replace parts.
struct ReceiveDisk {
    // Bytes available to this process on the file system of `path`; std::nullopt when unknown.
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_bytes;
    // Moves `from` to `to` only when nothing is at `to`.
    std::function<ClaimOutcome(const std::filesystem::path& from, const std::filesystem::path& to)> move;
    std::uint64_t margin = kReceiveFreeSpaceMargin;
};

// std::filesystem::space and a move that never replaces a file.
ReceiveDisk real_receive_disk();

// The hidden temporary files that a role killed mid-transfer left in `folder` (this program's own
// names only) are removed, except those that a running role is still writing. Each role calls it
// on its received-files folder when it starts.
void remove_stale_temporary_files(const std::filesystem::path& folder);

class ReceivedFile {
public:
    // Creates a new hidden file in `folder` for the file the peer calls `received_name`; std::nullopt
    // when it cannot be created.
    static std::optional<ReceivedFile> begin(const std::filesystem::path& folder,
                                             std::string_view received_name,
                                             ReceiveDisk disk = real_receive_disk());

    ReceivedFile(ReceivedFile&&) noexcept;
    ReceivedFile& operator=(ReceivedFile&&) noexcept;
    ~ReceivedFile();  // an unfinished file is removed

    // Writes the chunk when the margin allows it. False once the transfer has failed (failure() says
    // why): the temporary file is gone then, and every later call fails too.
    bool append(std::span<const std::uint8_t> data);

    // Gives the file its final name, chosen by `names` among free names only. The final path, or
    // std::nullopt with failure() set and the temporary file gone.
    std::optional<std::filesystem::path> finish(NameNumbering& names);

    // The sanitised received name, for the user's texts.
    const std::string& name() const { return name_; }
    std::optional<ReceiveFailure> failure() const { return failure_; }
    const std::filesystem::path& temporary_path() const { return temp_; }

private:
    ReceivedFile(std::filesystem::path folder, std::string name, std::filesystem::path temp, OutputFile file,
                 ReceiveDisk disk);
    void fail(ReceiveFailure why);
    void discard();

    std::filesystem::path folder_;
    std::string name_;
    std::filesystem::path temp_;  // empty once moved or removed
    OutputFile file_;
    ReceiveDisk disk_;
    std::optional<ReceiveFailure> failure_;
};

}  // namespace tarvo
