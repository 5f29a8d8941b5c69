#include "platform/known_folders.hpp"

#include <glib.h>

#include <cstdlib>

// Desktop and Downloads come from XDG user-dirs; application data is $XDG_DATA_HOME, else
// $HOME/.local/share.

namespace tarvo::platform {
namespace {

std::filesystem::path from_c(const char* text) {
    return text && *text ? std::filesystem::path(text) : std::filesystem::path();
}

std::filesystem::path from_env(const char* name) {
    return from_c(std::getenv(name));
}

}  // namespace

// GLib caches the user-dirs answers for the process; its documented fall-back for a missing
// entry is the home folder, which we pass on unchanged.
std::filesystem::path desktop_folder() {
    return from_c(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP));
}

std::filesystem::path downloads_folder() {
    return from_c(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
}

std::filesystem::path home_folder() {
    if (auto home = from_env("HOME"); !home.empty()) return home;
    return from_c(g_get_home_dir());
}

std::filesystem::path local_app_data_folder() {
    if (auto data = from_env("XDG_DATA_HOME"); !data.empty()) return data;
    if (auto home = from_env("HOME"); !home.empty()) return home / ".local" / "share";
    return {};
}

}  // namespace tarvo::platform
