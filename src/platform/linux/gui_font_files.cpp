#include <fontconfig/fontconfig.h>

#include <memory>

#include "platform/glfw/gui_fonts.hpp"
#include "platform/linux/font_lookup.hpp"

namespace tarvo::platform {
namespace {

using FcPatternPtr = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

}  // namespace

std::optional<std::string> find_font_file(const std::string& family) {
    if (!FcInit()) return std::nullopt;
    FcPatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())), FcPatternDestroy);
    if (!pattern) return std::nullopt;
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    FcPatternPtr match(FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
    if (!match) return std::nullopt;
    FcChar8* matched_family = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &matched_family) != FcResultMatch ||
        FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
        return std::nullopt;
    // fontconfig always finds something; only the family asked for will do.
    if (FcStrCmpIgnoreCase(matched_family, reinterpret_cast<const FcChar8*>(family.c_str())) != 0)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(file));
}

// DejaVu Sans for text; Symbola holds every symbol the toolbar draws.
GuiFontFiles gui_font_files() {
    GuiFontFiles files;
    if (auto text = find_font_file("DejaVu Sans")) files.text.push_back(std::move(*text));
    if (auto symbols = find_font_file("Symbola")) files.symbols.push_back(std::move(*symbols));
    files.wide_symbols = files.symbols;
    return files;
}

}  // namespace tarvo::platform
