#pragma once

// The user's folders as the desktop reports them. Each is empty when it cannot be had.

#include <filesystem>

namespace tarvo::platform {

std::filesystem::path desktop_folder();         // the user's Desktop folder
std::filesystem::path downloads_folder();       // the user's Downloads folder
std::filesystem::path home_folder();            // the user profile folder
std::filesystem::path local_app_data_folder();  // where per-user application data lives

}  // namespace tarvo::platform
