#pragma once

// The user's folders as the desktop reports them. Each is empty when it cannot be had.

#include <filesystem>

namespace tarvo::platform {

std::filesystem::path desktop_folder();     // XDG Desktop (user-dirs.dirs)
std::filesystem::path downloads_folder();   // XDG Downloads
std::filesystem::path home_folder();        // the user profile folder
std::filesystem::path local_app_data_folder();  // $XDG_DATA_HOME, else $HOME/.local/share

}  // namespace tarvo::platform
