#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <system_error>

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

std::optional<std::string> font_file(const std::filesystem::path& folder, const wchar_t* name) {
    if (folder.empty()) return std::nullopt;
    const std::filesystem::path file = folder / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    return windows::to_utf8(file.native());
}

}  // namespace

// The system's own faces: Segoe UI for text, Segoe UI Symbol for the toolbar's symbols and Segoe UI
// Emoji for those above U+FFFF where the system has it. A system without them (Wine ships none)
// gets the toolkit's own font and no symbols.
GuiFontFiles gui_font_files() {
    const std::filesystem::path folder = fonts_folder();
    GuiFontFiles files;
    files.text = font_file(folder, L"segoeui.ttf");
    files.symbols = font_file(folder, L"seguisym.ttf");
    files.wide_symbols = font_file(folder, L"seguiemj.ttf");
    if (!files.wide_symbols) files.wide_symbols = files.symbols;
    return files;
}

}  // namespace tarvo::platform
