// The Windows platform functions under the real Win32 calls: wide text both ways, the command line,
// the module path, the wide environment, case mapping, known folders and the system's names.

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "options.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"
#include "platform/text_case.hpp"
#include "platform/windows/wide_text.hpp"
#include "received_file.hpp"

namespace tarvo::platform {
namespace {

TEST(WideText, UnpairedSurrogatesBecomeReplacementCharacters) {
    struct Case {
        std::wstring wide;
        std::string utf8;
        bool valid;
    };
    const Case cases[] = {
        {L"Jo\u00e3o", "Jo\xC3\xA3o", true},
        {std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00), L'b'},
         "a\xF0\x9F\x98\x80"
         "b",
         true},
        {std::wstring{L'a', wchar_t(0xD83D), L'b'},
         "a\xEF\xBF\xBD"
         "b",
         false},
        {std::wstring{wchar_t(0xDE00), L'x'}, "\xEF\xBF\xBDx", false},
        {std::wstring{L'x', wchar_t(0xD800)}, "x\xEF\xBF\xBD", false},
        {std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {L"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows::to_utf8(c.wide), c.utf8);
        EXPECT_EQ(windows::is_valid_wide(c.wide), c.valid);
    }
    EXPECT_EQ(windows::to_wide("Jo\xC3\xA3o \xF0\x9F\x98\x80"),
              (std::wstring{L'J', L'o', L'\u00e3', L'o', L' ', wchar_t(0xD83D), wchar_t(0xDE00)}));
    EXPECT_EQ(windows::to_wide("a\xFF"), L"a\uFFFD");
}

TEST(ProcessArguments, ComeFromTheWideCommandLine) {
    const auto args = process_arguments(0, nullptr);
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(args.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(args[i], windows::to_utf8(wide[i]));
    ::LocalFree(wide);
    ASSERT_FALSE(args.empty());
}

TEST(ProcessArguments, ProgramPathIsTheModuleAndItsStemPicksTheRole) {
    const std::string path = program_path({"ignored-argv0"});
    EXPECT_TRUE(path.ends_with("\\windows_platform_test.exe")) << path;
    EXPECT_EQ(executable_stem(path), "windows_platform_test");
}

class Environment : public ::testing::Test {
protected:
    void TearDown() override { ::SetEnvironmentVariableW(L"TARVO_TEST_VALUE", nullptr); }
    static void set(const std::wstring& value) {
        ::SetEnvironmentVariableW(L"TARVO_TEST_VALUE", value.c_str());
    }
};

TEST_F(Environment, SetAndValidUnicodeEvenWhenEmpty) {
    ::SetEnvironmentVariableW(L"TARVO_TEST_VALUE", nullptr);
    EXPECT_EQ(environment_text("TARVO_TEST_VALUE"), std::nullopt);
    set(L"");
    EXPECT_EQ(environment_text("TARVO_TEST_VALUE"), std::string());
    set(L"wss://servidor.exemplo/ws?n=\u00e7");
    EXPECT_EQ(environment_text("TARVO_TEST_VALUE"), "wss://servidor.exemplo/ws?n=\xC3\xA7");
    set(std::wstring{L'a', wchar_t(0xD800), L'b'});
    EXPECT_EQ(environment_text("TARVO_TEST_VALUE"), std::nullopt);  // not valid Unicode: as if unset
}

TEST_F(Environment, LongValuesAreReadWhole) {
    const std::wstring value(5000, L'\u00e9');
    set(value);
    const auto text = environment_text("TARVO_TEST_VALUE");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 10000u);
}

TEST(SystemNames, ComputerAndUserAreKnown) {
    EXPECT_FALSE(system_host_name().empty());
    EXPECT_FALSE(system_user_name().empty());
}

TEST(TextCase, UnicodeLowerCase) {
    EXPECT_EQ(lower_case("TARVO-TECNICO"), "tarvo-tecnico");
    EXPECT_EQ(lower_case("T\xC3\x89"
                         "CNICO"),
              "t\xC3\xA9"
              "cnico");
    EXPECT_EQ(lower_case("\xC3\x81TECNICO"), "\xC3\xA1tecnico");
    EXPECT_EQ(lower_case("bad\xFF"), "bad\xEF\xBF\xBD");
    EXPECT_EQ(lower_case(""), "");
}

TEST(KnownFolders, TheShellNamesEachFolder) {
    for (const auto& folder :
         {desktop_folder(), downloads_folder(), home_folder(), local_app_data_folder()}) {
        EXPECT_TRUE(folder.is_absolute()) << folder;
    }
    EXPECT_EQ(local_app_data_folder().parent_path(), home_folder() / "AppData");
}

// A temporary file that a writer still holds open stays; one whose writer is gone is removed.
TEST(StaleTemporaryFiles, OnlyThoseNoWriterHoldsAreRemoved) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvo-stale-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::optional<ReceivedFile> left = ReceivedFile::begin(folder, "deixado.bin");
    ASSERT_TRUE(left);
    const std::filesystem::path stale = left->temporary_path();
    ASSERT_TRUE(left->append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("ab"), 2)));
    // Closed as a killed writer's file would be, without its owner removing it.
    std::filesystem::path copy = folder / "copia";
    std::filesystem::copy_file(stale, copy);
    left.reset();
    std::filesystem::rename(copy, stale);

    std::optional<ReceivedFile> live = ReceivedFile::begin(folder, "em andamento.bin");
    ASSERT_TRUE(live);
    remove_stale_temporary_files(folder);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live->temporary_path()));
    live.reset();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarvo::platform
