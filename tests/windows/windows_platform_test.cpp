// The Windows platform functions under the real Win32 calls: wide text both ways, the command line,
// the module path, the wide environment, case mapping, known folders, the system's names, and a
// received file's hidden attribute.

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_naming.hpp"
#include "options.hpp"
#include "platform/file_move.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"
#include "platform/text_case.hpp"
#include "platform/windows/wide_text.hpp"
#include "received_file.hpp"

namespace tarvo::platform {
namespace {

// Each unpaired surrogate turns into one U+FFFD, the bytes EF BF BD, and the text around it is
// kept.
TEST(WideText, UnpairedSurrogatesBecomeReplacementCharacters) {
    struct Case {
        std::wstring wide;
        std::string utf8;
        // False when `wide` holds an unpaired surrogate. to_utf8 still returns text then, so only
        // is_valid_wide tells a replaced unit from a clean conversion.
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
    // The way back splits U+1F600 into a pair: less 0x10000 it is 0xF600, whose upper ten bits
    // give D83D and lower ten bits DE00.
    EXPECT_EQ(windows::to_wide("Jo\xC3\xA3o \xF0\x9F\x98\x80"),
              (std::wstring{L'J', L'o', L'\u00e3', L'o', L' ', wchar_t(0xD83D), wchar_t(0xDE00)}));
    // The byte FF never occurs in UTF-8, so it becomes a single U+FFFD instead of failing the
    // conversion.
    EXPECT_EQ(windows::to_wide("a\xFF"), L"a\uFFFD");
}

TEST(ProcessArguments, ComeFromTheWideCommandLine) {
    // With no argc or argv to draw on, the arguments can come only from the process's own command
    // line.
    const auto args = process_arguments(0, nullptr);
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    ASSERT_NE(wide, nullptr);
    // Fatal on a mismatch, because the loop below indexes `args` up to `count`.
    ASSERT_EQ(args.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(args[i], windows::to_utf8(wide[i]));
    ::LocalFree(wide);
    ASSERT_FALSE(args.empty());
}

TEST(ProcessArguments, ProgramPathIsTheModuleAndItsStemPicksTheRole) {
    // The argument is a name that must not show up in the result: the path has to come from the
    // running module.
    const std::string path = program_path({"ignored-argv0"});
    EXPECT_TRUE(path.ends_with("\\windows_platform_test.exe")) << path;
    EXPECT_EQ(executable_stem(path), "windows_platform_test");
}

// The variable belongs to the whole process, so each test removes it at the end and leaves nothing
// for the next one.
class Environment : public ::testing::Test {
protected:
    // A null value deletes the variable, while an empty string leaves it set to nothing; the tests
    // below depend on that difference.
    void TearDown() override { ::SetEnvironmentVariableW(L"TARVO_TEST_VALUE", nullptr); }
    static void set(const std::wstring& value) {
        ::SetEnvironmentVariableW(L"TARVO_TEST_VALUE", value.c_str());
    }
};

TEST_F(Environment, SetAndValidUnicodeEvenWhenEmpty) {
    ::SetEnvironmentVariableW(L"TARVO_TEST_VALUE", nullptr);
    EXPECT_EQ(environment_text("TARVO_TEST_VALUE"), std::nullopt);
    set(L"");
    // Win32 returns length 0 both for a missing variable and for an empty one, so the two have to
    // be told apart by more than the length.
    EXPECT_EQ(environment_text("TARVO_TEST_VALUE"), std::string());
    set(L"wss://servidor.exemplo/ws?n=\u00e7");
    EXPECT_EQ(environment_text("TARVO_TEST_VALUE"), "wss://servidor.exemplo/ws?n=\xC3\xA7");
    set(std::wstring{L'a', wchar_t(0xD800), L'b'});
    EXPECT_EQ(environment_text("TARVO_TEST_VALUE"), std::nullopt);  // not valid Unicode: as if unset
}

TEST_F(Environment, LongValuesAreReadWhole) {
    // Far longer than a MAX_PATH buffer of 260 units. Each U+00E9 takes two bytes in UTF-8, so
    // 5000 units must come back as 10000 bytes.
    const std::wstring value(5000, L'\u00e9');
    set(value);
    const auto text = environment_text("TARVO_TEST_VALUE");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 10000u);
}

// The names differ from machine to machine, so only their presence can be checked.
TEST(SystemNames, ComputerAndUserAreKnown) {
    EXPECT_FALSE(system_host_name().empty());
    EXPECT_FALSE(system_user_name().empty());
}

TEST(TextCase, UnicodeLowerCase) {
    EXPECT_EQ(lower_case("TARVO-TECNICO"), "tarvo-tecnico");
    // The literal is split because the C after \x89 is a hex digit and would be read as part of
    // the escape.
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
    // Ties two separate lookups together: local application data is AppData\Local under the same
    // user's home.
    EXPECT_EQ(local_app_data_folder().parent_path(), home_folder() / "AppData");
}

// A temporary file that a writer still holds open stays; one whose writer is gone is removed.
TEST(StaleTemporaryFiles, OnlyThoseNoWriterHoldsAreRemoved) {
    // The process id keeps runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvo-stale-" + std::to_string(::GetCurrentProcessId()));
    // Process ids are reused, so a folder of the same name may remain from an earlier run.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::optional<ReceivedFile> left = ReceivedFile::begin(folder, "deixado.bin");
    ASSERT_TRUE(left);
    const std::filesystem::path stale = left->temporary_path();
    ASSERT_TRUE(left->append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("ab"), 2)));
    // Closed as a killed writer's file would be, without its owner removing it.
    std::filesystem::path copy = folder / "copia";
    // The copy keeps the bytes past the reset below, which deletes the writer's unfinished file.
    std::filesystem::copy_file(stale, copy);
    left.reset();
    // Only now is the temporary name free. The result is a file named like a temporary one that no
    // process holds open.
    std::filesystem::rename(copy, stale);

    std::optional<ReceivedFile> live = ReceivedFile::begin(folder, "em andamento.bin");
    ASSERT_TRUE(live);
    remove_stale_temporary_files(folder);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live->temporary_path()));
    // Gives up the open file first, so that the folder can be removed.
    live.reset();
    std::filesystem::remove_all(folder);
}

// Explorer lists a file unless its hidden attribute is set: a received file carries it while it is
// written and not once it has its name; a file that fails is gone either way.
TEST(ReceivedFileWindows, HiddenWhileWrittenShownOnceNamed) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"tarvo-oculto-\u00e7";
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    // create_directories returns false for a folder that exists, so this also proves that the
    // removal above worked.
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const auto attributes = [](const std::filesystem::path& path) {
        return ::GetFileAttributesW(path.c_str());
    };

    auto file = tarvo::ReceivedFile::begin(folder, "relatório.txt");
    ASSERT_TRUE(file);
    const std::filesystem::path temp = file->temporary_path();
    // INVALID_FILE_ATTRIBUTES has every bit set, so without this check a missing file would pass
    // the hidden test below.
    ASSERT_NE(attributes(temp), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes(temp) & FILE_ATTRIBUTE_HIDDEN, 0u) << "the file being written shows in Explorer";
    const std::vector<std::uint8_t> bytes(70'000, 0x5A);
    ASSERT_TRUE(file->append(bytes));
    EXPECT_NE(attributes(temp) & FILE_ATTRIBUTE_HIDDEN, 0u);

    tarvo::NameNumbering names;
    const auto final_path = file->finish(names);
    ASSERT_TRUE(final_path);
    // Compared with a wide literal, so a name whose UTF-8 bytes were taken for single characters
    // would differ. The folder holds no such name yet, so nothing is added to it.
    EXPECT_EQ(final_path->filename(), std::filesystem::path(L"relat\u00f3rio.txt"));
    ASSERT_NE(attributes(*final_path), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes(*final_path) & FILE_ATTRIBUTE_HIDDEN, 0u) << "the finished file stays hidden";
    EXPECT_EQ(std::filesystem::file_size(*final_path), bytes.size());
    EXPECT_EQ(attributes(temp), INVALID_FILE_ATTRIBUTES);

    // Wine shows every dot-file as hidden whatever it carries: a name without the dot tells the
    // attribute apart.
    const std::filesystem::path part = folder / L"sem-ponto.part";
    {
        auto plain = tarvo::OutputFile::create_new(part);
        ASSERT_TRUE(plain);
        EXPECT_TRUE(plain->write_all(bytes));
        EXPECT_TRUE(plain->close());
    }
    // The file is already closed here, so the attribute outlasts the writer and it is the move
    // below that has to clear it.
    EXPECT_NE(attributes(part) & FILE_ATTRIBUTE_HIDDEN, 0u) << "created without the hidden attribute";
    ASSERT_EQ(move_file_no_replace(part, folder / L"sem-ponto.txt"), MoveOutcome::Moved);
    EXPECT_EQ(attributes(folder / L"sem-ponto.txt") & FILE_ATTRIBUTE_HIDDEN, 0u) << "still hidden once moved";

    // A name that exists already is refused as before (EEXIST), and the hidden file is not left.
    auto second = tarvo::ReceivedFile::begin(folder, "outro.bin");
    ASSERT_TRUE(second);
    const std::filesystem::path second_temp = second->temporary_path();
    EXPECT_FALSE(tarvo::OutputFile::create_new(second_temp));
    // Read straight after the refused call, before another call can overwrite errno.
    EXPECT_EQ(errno, EEXIST);
    second.reset();
    EXPECT_EQ(attributes(second_temp), INVALID_FILE_ATTRIBUTES);
    std::filesystem::remove_all(folder, error);
}

}  // namespace
}  // namespace tarvo::platform
