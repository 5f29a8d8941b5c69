#pragma once

// Local names for files that the peer sends: the received name cannot be trusted, and an earlier file
// of the same name is never overwritten.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// Replaces by "_" the characters that Windows forbids in file names and every hidden control
// (control, bidirectional and invisible characters, see is_hidden_control).
std::string replace_forbidden_chars(std::string_view text);

// The last component of `received` (read as a Windows path), made safe and never empty: "arquivo" when
// nothing usable is left. The result holds no separator and is never "." or "..".
std::string sanitize_file_name(std::string_view received);

// folder/name when nothing is there, else the first free "stem (n).ext" for n up to 9,999; std::nullopt
// when every one of them is taken.
std::optional<std::filesystem::path> unique_target_path(const std::filesystem::path& folder,
                                                        std::string_view name);

// `name` shortened, where it is too long for the file system, at a character boundary before its
// extension, with room left for a number.
std::string fit_file_name_length(std::string_view name);

// `name` itself for n = 0, else "stem (n).ext" with n before the last extension.
std::string numbered_name(std::string_view name, int n);

enum class ClaimOutcome {
    Claimed,  // the name is ours now
    Taken,    // something is there already: try the next name
    Failed,   // the folder refuses: stop
};

// The naming rule of unique_target_path, remembering per folder and name where the numbered names
// ran out the last time: a long run of one name costs a probe or two per file instead of one per
// earlier number. A name freed below that point later is not reused; nothing is ever overwritten,
// because each name is taken by `claim` in one step. Not thread-safe; memory bounded.
class NameNumbering {
public:
    using Claim = std::function<ClaimOutcome(const std::filesystem::path&)>;

    // The path that `claim` took, std::nullopt when it failed or every name is taken.
    std::optional<std::filesystem::path> claim(const std::filesystem::path& folder, std::string_view name,
                                               const Claim& claim);

private:
    std::map<std::filesystem::path, int> next_number_;
};

}  // namespace tarvo
