#pragma once

// Local names for files that the peer sends: the received name cannot be trusted, and an earlier file
// of the same name is never overwritten.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "output_file.hpp"

namespace tarvo {

// Replaces by "_" the characters that Windows forbids in file names and every control character.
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

struct CreatedFile {
    std::filesystem::path path;
    OutputFile file;
};

// Sanitises `received_name`, picks a free name in `folder` and creates it exclusively, moving on to the
// next free name when another writer takes the chosen one first. std::nullopt when no name is free or
// the file cannot be created.
std::optional<CreatedFile> create_unique_file(const std::filesystem::path& folder,
                                              std::string_view received_name);

}  // namespace tarvo
