// The Windows clipboard under the real Win32 calls: our texts read back by a plain Win32 reader,
// texts placed by a plain Win32 writer read by us, the sequence number, and what another program
// may leave there (broken UTF-16, blocks without a terminator, huge texts, no text at all); and the
// list of names that the file-open dialog writes.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows/win32_open_file_names.hpp"

namespace tarvo::platform {
namespace {

// Another program's side of the clipboard: its own window and raw blocks.
class OtherProgram {
public:
    OtherProgram() {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = ::DefWindowProcW;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"TarvoTestOtherProgram";
        ::RegisterClassExW(&window_class);
        window_ = ::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    window_class.hInstance, nullptr);
    }
    ~OtherProgram() { ::DestroyWindow(window_); }

    // `bytes` exactly as given, in a block of exactly that size.
    bool place(UINT format, const void* bytes, std::size_t size) {
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
        if (!block) return false;
        std::memcpy(::GlobalLock(block), bytes, size);
        ::GlobalUnlock(block);
        if (!::OpenClipboard(window_)) return ::GlobalFree(block), false;
        const bool placed = ::EmptyClipboard() && ::SetClipboardData(format, block);
        if (!placed) ::GlobalFree(block);
        ::CloseClipboard();
        return placed;
    }
    bool place_units(const std::wstring& units) {
        return place(CF_UNICODETEXT, units.data(), units.size() * 2);
    }

    std::optional<std::wstring> read() {
        if (!::OpenClipboard(window_)) return std::nullopt;
        std::optional<std::wstring> text;
        if (HANDLE block = ::GetClipboardData(CF_UNICODETEXT)) {
            text = std::wstring(static_cast<const wchar_t*>(::GlobalLock(block)));
            ::GlobalUnlock(block);
        }
        ::CloseClipboard();
        return text;
    }

private:
    HWND window_ = nullptr;
};

std::string repeat(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

std::wstring with_terminator(std::wstring text) {
    text.push_back(L'\0');
    return text;
}

TEST(WindowsClipboard, TextsTravelBothWaysAndEveryWriteRaisesTheSequenceNumber) {
    const std::string texts[] = {
        "Jo\xC3\xA3o copiou isto",
        "a\xF0\x9F\x98\x80"
        "b \xF0\x9D\x84\x9E",  // outside the BMP: surrogate pairs
        "linha 1\r\nlinha 2\n",
        repeat("x", 1'000'000),               // the largest text the roles send
        repeat("\xF0\x9F\x98\x80", 250'000),  // 1,000,000 bytes of non-BMP characters
        "Jo\xC3\xA3o copiou isto",            // the same text again is a new write
    };
    OtherProgram other;
    for (const std::string& text : texts) {
        const auto before = clipboard_change_counter();
        ASSERT_TRUE(before);
        ASSERT_TRUE(write_clipboard_text(text));
        const auto after = clipboard_change_counter();
        ASSERT_TRUE(after);
        EXPECT_GT(*after, *before) << text.size();
        // Compared whole, reported by size: a mismatch of a million bytes is no use printed out.
        EXPECT_TRUE(read_clipboard_text() == text) << text.size();
        EXPECT_TRUE(other.read() == windows::to_wide(text)) << text.size();

        ASSERT_TRUE(write_clipboard_text("outro"));
        ASSERT_TRUE(other.place_units(with_terminator(windows::to_wide(text))));
        EXPECT_GT(*clipboard_change_counter(), *after);
        EXPECT_TRUE(read_clipboard_text() == text) << text.size();
    }
}

TEST(WindowsClipboard, WhatAnotherProgramLeavesIsReadSafely) {
    struct Case {
        const char* what;
        std::wstring units;  // the block's whole content
        // What may come back: Wine writes a terminator over the last unit of a block that has none,
        // Windows leaves the block as it is.
        std::vector<std::optional<std::string>> reads;
    };
    const std::wstring huge(1'000'001, L'y');
    const Case cases[] = {
        {"lone surrogates",
         with_terminator({L'a', wchar_t(0xD83D), L'b', wchar_t(0xDE00)}),
         {"a\xEF\xBF\xBD"
          "b\xEF\xBF\xBD"}},
        {"a high surrogate at the end", with_terminator({L'x', wchar_t(0xD800)}), {"x\xEF\xBF\xBD"}},
        {"no terminator in the block", L"abcd", {"abcd", "abc"}},
        {"text after the terminator", std::wstring(L"ab\0cd", 5), {"ab"}},
        {"an empty text", with_terminator(L""), {""}},
        {"1,000,000 units", with_terminator(std::wstring(1'000'000, L'y')), {std::string(1'000'000, 'y')}},
        {"1,000,001 units", with_terminator(huge), {std::nullopt}},
        {"1,000,001 units without a terminator", huge, {std::nullopt, std::string(1'000'000, 'y')}},
    };
    OtherProgram other;
    for (const Case& c : cases) {
        ASSERT_TRUE(other.place_units(c.units)) << c.what;
        const std::optional<std::string> read = read_clipboard_text();
        EXPECT_NE(std::find(c.reads.begin(), c.reads.end(), read), c.reads.end())
            << c.what << ": read " << (read ? std::to_string(read->size()) + " bytes" : "nothing");
    }
}

TEST(WindowsClipboard, NoTextOnTheClipboardReadsAsNothing) {
    OtherProgram other;
    const UINT picture = ::RegisterClipboardFormatW(L"TarvoTestPicture");
    const char bytes[] = "not text";
    ASSERT_TRUE(other.place(picture, bytes, sizeof bytes));
    EXPECT_EQ(read_clipboard_text(), std::nullopt);
}

TEST(WindowsClipboard, FailsWhileAnotherProgramHoldsItOpen) {
    ASSERT_TRUE(write_clipboard_text("antes"));
    std::promise<void> opened;
    std::promise<void> done;
    std::thread holder([&] {
        const bool open = ::OpenClipboard(nullptr) != FALSE;
        opened.set_value();
        done.get_future().wait();
        if (open) ::CloseClipboard();
    });
    opened.get_future().wait();
    EXPECT_FALSE(write_clipboard_text("durante"));
    EXPECT_EQ(read_clipboard_text(), std::nullopt);
    done.set_value();
    holder.join();
    EXPECT_EQ(read_clipboard_text(), "antes");
    EXPECT_TRUE(write_clipboard_text("depois"));
    EXPECT_EQ(read_clipboard_text(), "depois");
}

TEST(OpenFileNames, OnePathOrAFolderWithItsNames) {
    using std::filesystem::path;
    struct Case {
        std::wstring buffer;
        std::vector<path> files;
    };
    const Case cases[] = {
        {std::wstring(L"C:\\dados\\a.txt\0\0", 16), {path(L"C:\\dados\\a.txt")}},
        {std::wstring(L"C:\\dados\0a.txt\0b c.txt\0\0", 24),
         {path(L"C:\\dados\\a.txt"), path(L"C:\\dados\\b c.txt")}},
        {std::wstring(L"C:\\\0a.txt\0\0", 11), {path(L"C:\\a.txt")}},
        {std::wstring(L"\0\0", 2), {}},
        {L"", {}},
        {L"C:\\sem\\fim", {path(L"C:\\sem\\fim")}},  // no terminator: ends at the buffer's end
        {std::wstring(L"C:\\d\0a\0b", 8), {path(L"C:\\d\\a"), path(L"C:\\d\\b")}},
    };
    for (const Case& c : cases) EXPECT_EQ(windows::parse_open_file_names(c.buffer), c.files);
}

}  // namespace
}  // namespace tarvo::platform
