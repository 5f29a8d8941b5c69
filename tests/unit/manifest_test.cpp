// The Windows resource script compiles, with the mingw-w64 resource compiler, to exactly one resource:
// the application manifest, and the manifest declares what the executable needs.

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The source tree (the build names it: __FILE__ may be relative to the build folder).
fs::path source_dir() {
    return TARVO_SOURCE_DIR;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One entry of a .res file (a sequence of RESOURCEHEADER + data, each 32-bit aligned).
struct ResEntry {
    std::uint32_t type = 0;  // ordinal; named types are not used here
    std::uint32_t name = 0;
    std::uint16_t language = 0;
    std::string data;
};

std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s.at(at + i));
    return v;
}

std::uint16_t le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s.at(at)) |
                                      static_cast<std::uint8_t>(s.at(at + 1)) << 8);
}

std::vector<ResEntry> parse_res(const std::string& res) {
    std::vector<ResEntry> entries;
    std::size_t at = 0;
    while (at + 8 <= res.size()) {
        const std::uint32_t data_size = le32(res, at);
        const std::uint32_t header_size = le32(res, at + 4);
        std::size_t field = at + 8;
        ResEntry entry;
        // Type and name: 0xFFFF followed by an ordinal (named ones would be UTF-16 strings, marked by
        // 0xFFFFFFFF).
        EXPECT_EQ(le16(res, field), 0xFFFF) << "named resource type";
        entry.type = le16(res, field + 2);
        EXPECT_EQ(le16(res, field + 4), 0xFFFF) << "named resource";
        entry.name = le16(res, field + 6);
        field += 8;
        field += 4 + 2;  // DataVersion, MemoryFlags
        entry.language = le16(res, field);
        entry.data = res.substr(at + header_size, data_size);
        entries.push_back(entry);
        at += header_size + data_size;
        at = (at + 3) & ~std::size_t{3};
    }
    return entries;
}

// The manifest's elements with their attributes, text and effective default namespace.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string ns;
    std::string text;
};

struct MarkupState {
    std::vector<Element> elements;
    std::vector<std::size_t> open;
};

std::vector<Element> parse_manifest(const std::string& xml) {
    static const GMarkupParser parser = {
        [](GMarkupParseContext*, const gchar* name, const gchar** names, const gchar** values, gpointer data,
           GError**) {
            auto* state = static_cast<MarkupState*>(data);
            Element element;
            element.name = name;
            element.ns = state->open.empty() ? "" : state->elements[state->open.back()].ns;
            for (int i = 0; names[i]; ++i) element.attributes[names[i]] = values[i];
            if (element.attributes.count("xmlns")) element.ns = element.attributes["xmlns"];
            state->open.push_back(state->elements.size());
            state->elements.push_back(element);
        },
        [](GMarkupParseContext*, const gchar*, gpointer data, GError**) {
            static_cast<MarkupState*>(data)->open.pop_back();
        },
        [](GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
            auto* state = static_cast<MarkupState*>(data);
            if (!state->open.empty()) state->elements[state->open.back()].text.append(text, length);
        },
        nullptr,
        nullptr,
    };
    MarkupState state;
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags{}, &state, nullptr);
    GError* error = nullptr;
    const bool ok =
        g_markup_parse_context_parse(context, xml.data(), static_cast<gssize>(xml.size()), &error) &&
        g_markup_parse_context_end_parse(context, &error);
    EXPECT_TRUE(ok) << (error ? error->message : "");
    if (error) g_error_free(error);
    g_markup_parse_context_free(context);
    return state.elements;
}

std::vector<const Element*> all_named(const std::vector<Element>& elements, const std::string& name) {
    std::vector<const Element*> found;
    for (const auto& e : elements) {
        if (e.name == name) found.push_back(&e);
    }
    return found;
}

class ManifestResource : public ::testing::Test {
protected:
    void SetUp() override {
        out_dir_ = fs::temp_directory_path() / ("tarvo-manifest-" + std::to_string(::getpid()));
        fs::create_directories(out_dir_);
    }
    void TearDown() override { fs::remove_all(out_dir_); }

    // Compiles windows/tarvo.rc; the host's C preprocessor stands in for the cross compiler's.
    std::string compile_res() {
        const std::string rc = (source_dir() / "windows" / "tarvo.rc").string();
        const std::string res = (out_dir_ / "tarvo.res").string();
        const gchar* argv[] = {"x86_64-w64-mingw32-windres",
                               "--preprocessor=cpp",
                               "-i",
                               rc.c_str(),
                               "-O",
                               "res",
                               "-o",
                               res.c_str(),
                               nullptr};
        gchar* err = nullptr;
        gint status = 0;
        GError* error = nullptr;
        const bool spawned = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                                          nullptr, nullptr, nullptr, &err, &status, &error);
        EXPECT_TRUE(spawned) << (error ? error->message : "") << " (package binutils-mingw-w64-x86-64)";
        if (error) g_error_free(error);
        EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << (err ? err : "");
        g_free(err);
        return read_file(res);
    }

    fs::path out_dir_;
};

TEST_F(ManifestResource, IsTheOnlyResourceWithId1AndLanguage1033) {
    auto entries = parse_res(compile_res());
    // A .res file starts with an empty entry that marks the format.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().type, 0u);
    EXPECT_TRUE(entries.front().data.empty());
    entries.erase(entries.begin());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, 24u);  // RT_MANIFEST
    EXPECT_EQ(entries[0].name, 1u);
    EXPECT_EQ(entries[0].language, 1033);
    EXPECT_EQ(entries[0].data, read_file(source_dir() / "windows" / "tarvo.manifest"));
}

TEST_F(ManifestResource, DeclaresIdentityDependencyCompatibilitySettingsAndLevel) {
    const auto entries = parse_res(compile_res());
    ASSERT_EQ(entries.size(), 2u);
    const auto elements = parse_manifest(entries[1].data);
    ASSERT_FALSE(elements.empty());

    const Element& assembly = elements.front();
    EXPECT_EQ(assembly.name, "assembly");
    EXPECT_EQ(assembly.ns, "urn:schemas-microsoft-com:asm.v1");
    EXPECT_EQ(assembly.attributes.at("manifestVersion"), "1.0");

    const auto identities = all_named(elements, "assemblyIdentity");
    ASSERT_EQ(identities.size(), 2u);
    EXPECT_EQ(identities[0]->attributes,
              (std::map<std::string, std::string>{
                  {"name", "OrvelTech.Tarvo"}, {"type", "win32"}, {"version", "0.1.0.0"}}));
    EXPECT_EQ(identities[1]->attributes,
              (std::map<std::string, std::string>{{"type", "win32"},
                                                  {"name", "Microsoft.Windows.Common-Controls"},
                                                  {"version", "6.0.0.0"},
                                                  {"processorArchitecture", "*"},
                                                  {"publicKeyToken", "6595b64144ccf1df"},
                                                  {"language", "*"}}));

    std::vector<std::string> os_ids;
    for (const Element* os : all_named(elements, "supportedOS")) {
        EXPECT_EQ(os->ns, "urn:schemas-microsoft-com:compatibility.v1");
        os_ids.push_back(os->attributes.at("Id"));
    }
    // Windows 10 and 11 only, as the executable's import table needs (tests/windows checks it).
    EXPECT_EQ(os_ids, (std::vector<std::string>{"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}));
    const auto tested = all_named(elements, "maxversiontested");
    ASSERT_EQ(tested.size(), 1u);
    EXPECT_EQ(tested[0]->attributes.at("Id"), "10.0.18362.1");

    struct Setting {
        std::string name;
        std::string ns;
        std::string value;
    };
    const std::vector<Setting> settings = {
        {"activeCodePage", "http://schemas.microsoft.com/SMI/2019/WindowsSettings", "UTF-8"},
        {"dpiAware", "http://schemas.microsoft.com/SMI/2005/WindowsSettings", "true/pm"},
        {"dpiAwareness", "http://schemas.microsoft.com/SMI/2016/WindowsSettings", "permonitorv2,permonitor"},
        {"longPathAware", "http://schemas.microsoft.com/SMI/2016/WindowsSettings", "true"},
        {"printerDriverIsolation", "http://schemas.microsoft.com/SMI/2011/WindowsSettings", "true"},
    };
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.name);
        const auto found = all_named(elements, setting.name);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->ns, setting.ns);
        EXPECT_EQ(found[0]->text, setting.value);
    }
    ASSERT_EQ(all_named(elements, "windowsSettings").size(), 1u);
    EXPECT_EQ(all_named(elements, "windowsSettings")[0]->ns, "urn:schemas-microsoft-com:asm.v3");

    const auto level = all_named(elements, "requestedExecutionLevel");
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0]->ns, "urn:schemas-microsoft-com:asm.v3");
    EXPECT_EQ(level[0]->attributes,
              (std::map<std::string, std::string>{{"level", "asInvoker"}, {"uiAccess", "false"}}));
}

}  // namespace
