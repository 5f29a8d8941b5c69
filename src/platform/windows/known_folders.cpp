#include "platform/known_folders.hpp"

#include <windows.h>
// windows.h first: the shell headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

namespace tarvo::platform {
namespace {

struct CoTaskMemDeleter {
    void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
    wchar_t* raw = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    // The shell hands out the buffer even on failure; it is freed either way.
    std::unique_ptr<wchar_t, CoTaskMemDeleter> path(raw);
    if (FAILED(result) || !path || !*path) return {};
    return std::filesystem::path(path.get());
}

}  // namespace

std::filesystem::path desktop_folder() {
    return known_folder(FOLDERID_Desktop);
}
std::filesystem::path downloads_folder() {
    return known_folder(FOLDERID_Downloads);
}
std::filesystem::path home_folder() {
    return known_folder(FOLDERID_Profile);
}
std::filesystem::path local_app_data_folder() {
    return known_folder(FOLDERID_LocalAppData);
}

}  // namespace tarvo::platform
