#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <vector>

#include "platform/glfw/gui_fonts.hpp"
#include "platform/windows/wide_text.hpp"

namespace tarvo::platform {
namespace {

std::filesystem::path fonts_folder() {
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &folder)) && folder) path = folder;
    CoTaskMemFree(folder);
    return path;
}

// The files of `names` that the folder holds, in that order.
std::vector<std::string> font_files(const std::filesystem::path& folder,
                                    std::initializer_list<const wchar_t*> names) {
    std::vector<std::string> files;
    if (folder.empty()) return files;
    for (const wchar_t* name : names) {
        const std::filesystem::path file = folder / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) files.push_back(windows::to_utf8(file.native()));
    }
    return files;
}

}  // namespace

// The system's own faces: Segoe UI for text, Segoe UI Symbol for the toolbar's symbols and Segoe UI
// Emoji for those above U+FFFF where the system has it. A system without them (Wine ships none)
// gets the toolkit's own font and no symbols.
GuiFontFiles gui_font_files() {
    const std::filesystem::path folder = fonts_folder();
    GuiFontFiles files;
    files.text = font_files(folder, {L"segoeui.ttf"});
    files.symbols = font_files(folder, {L"seguisym.ttf"});
    files.wide_symbols = font_files(folder, {L"seguiemj.ttf", L"seguisym.ttf"});
    return files;
}

}  // namespace tarvo::platform
