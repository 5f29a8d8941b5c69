#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/files/incoming_file.hpp"
#include "file_naming.hpp"
#include "options.hpp"
#include "utf8.hpp"

namespace tarvo {
namespace {

TEST(Utf8Lossy, ReplacesEachMalformedPartWithOneReplacementCharacter) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"valid text stays", "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80",
         "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a stray continuation byte",
         "a\x80"
         "b",
         "a" + fffd + "b"},
        {"Latin-1 byte", "relat\xF3rio.pdf", "relat" + fffd + "rio.pdf"},
        {"truncated sequence at the end", "x\xE2\x82", "x" + fffd},
        {"truncated sequence before ASCII",
         "\xF0\x9F"
         "a",
         fffd + "a"},
        {"overlong form, byte by byte", "\xC0\xAF", fffd + fffd},
        {"surrogate, byte by byte", "\xED\xA0\x80", fffd + fffd + fffd},
        {"NUL is kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"a broken sequence and the ASCII after it",
         "\xE2\x82"
         "A",
         fffd + "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_utf8_lossy(c.bytes), c.want);
        EXPECT_TRUE(is_valid_utf8(to_utf8_lossy(c.bytes)));
    }
}

// Arguments, received file names and names of files on disk are repaired alike.
TEST(Utf8Lossy, EveryOutsideTextIsRepairedTheSameWay) {
    for (const std::string& bytes : {std::string("\xE2\x82"
                                                 "A"),
                                     std::string("relat\xF3rio"), std::string("\xC0\xAF\xED\xA0\x80x")}) {
        const std::string want = to_utf8_lossy(bytes);
        const char* argv[] = {"tarvo", bytes.c_str()};
        EXPECT_EQ(collect_arguments(2, argv).at(1), want);
        EXPECT_EQ(sanitize_file_name(bytes), want);
#ifndef _WIN32
        // Windows file names are UTF-16: their case follows.
        EXPECT_EQ(client::file_name_text(std::filesystem::path(bytes)), want);
#endif
    }
}

#ifdef _WIN32
TEST(Utf8Lossy, WideFileNamesLoseOnlyTheirUnpairedSurrogates) {
    EXPECT_EQ(client::file_name_text(std::filesystem::path(std::wstring{L'a', wchar_t(0xD83D), L'b'})),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(
        client::file_name_text(std::filesystem::path(std::wstring{L'x', wchar_t(0xD83D), wchar_t(0xDE00)})),
        "x\xF0\x9F\x98\x80");
}
#endif

TEST(Utf8Lossy, Utf16UnitsUseSurrogatePairsAboveTheBasicPlane) {
    EXPECT_EQ(utf8_to_utf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
              (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(utf8_to_utf16("\xFF"), std::u16string{0xFFFD});
    EXPECT_EQ(utf8_to_utf16(""), std::u16string{});
}

}  // namespace
}  // namespace tarvo
