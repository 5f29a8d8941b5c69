// The clipboard's Unicode text. Each call opens the clipboard for that one operation on the calling
// thread; what this program puts there is owned by the back end's clipboard window.

#include "platform/clipboard.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "platform/windows/wide_text.hpp"
#include "platform/windows/win32_clipboard_window.hpp"

namespace tarvo::platform {
namespace {

// Another program holds the clipboard only for a moment; after these tries the call fails.
constexpr int kOpenTries = 10;
constexpr std::chrono::milliseconds kOpenRetryPause{10};

// No text the program sends or receives is longer: 1,000,000 bytes of UTF-8 never take more UTF-16
// units, so longer clipboard texts are not read.
constexpr std::size_t kMaxReadUnits = 1'000'000;

class OpenClipboardScope {
public:
    explicit OpenClipboardScope(HWND owner) {
        for (int attempt = 0; attempt < kOpenTries && !open_; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(kOpenRetryPause);
            open_ = ::OpenClipboard(owner) != FALSE;
        }
    }
    ~OpenClipboardScope() {
        if (open_) ::CloseClipboard();
    }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
    explicit operator bool() const { return open_; }

private:
    bool open_ = false;
};

class GlobalLockScope {
public:
    explicit GlobalLockScope(HGLOBAL memory) : memory_(memory), data_(::GlobalLock(memory)) {}
    ~GlobalLockScope() {
        if (data_) ::GlobalUnlock(memory_);
    }
    GlobalLockScope(const GlobalLockScope&) = delete;
    GlobalLockScope& operator=(const GlobalLockScope&) = delete;
    void* data() const { return data_; }

private:
    HGLOBAL memory_;
    void* data_;
};

// A block that is ours until the clipboard takes it.
class GlobalMemory {
public:
    explicit GlobalMemory(std::size_t bytes) : memory_(::GlobalAlloc(GMEM_MOVEABLE, bytes)) {}
    ~GlobalMemory() {
        if (memory_) ::GlobalFree(memory_);
    }
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;
    HGLOBAL get() const { return memory_; }
    HGLOBAL release() { return std::exchange(memory_, nullptr); }

private:
    HGLOBAL memory_;
};

// The text ends at its terminator or at the end of the block, whichever comes first: a block
// without a terminator is never read past its size.
std::optional<std::wstring> text_in_block(HGLOBAL memory) {
    const std::size_t units = ::GlobalSize(memory) / sizeof(wchar_t);
    GlobalLockScope lock(memory);
    if (!lock.data()) return std::nullopt;
    const auto* text = static_cast<const wchar_t*>(lock.data());
    const std::size_t scanned = std::min(units, kMaxReadUnits + 1);
    const std::size_t length = std::wstring_view(text, scanned).find(L'\0');
    if (length == std::wstring_view::npos && scanned > kMaxReadUnits) return std::nullopt;
    return std::wstring(text, length == std::wstring_view::npos ? scanned : length);
}

}  // namespace

std::optional<std::string> read_clipboard_text() {
    HWND owner = windows::clipboard_owner_window();
    if (!owner) return std::nullopt;
    std::optional<std::wstring> wide;
    {
        OpenClipboardScope clipboard(owner);
        if (!clipboard) return std::nullopt;
        HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
        if (!data) return std::nullopt;
        wide = text_in_block(data);
    }
    if (!wide) return std::nullopt;
    return windows::to_utf8(*wide);
}

bool write_clipboard_text(std::string_view text) {
    HWND owner = windows::clipboard_owner_window();
    if (!owner) return false;
    const std::wstring wide = windows::to_wide(text);
    GlobalMemory block((wide.size() + 1) * sizeof(wchar_t));
    if (!block.get()) return false;
    {
        GlobalLockScope lock(block.get());
        if (!lock.data()) return false;
        std::memcpy(lock.data(), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    }
    OpenClipboardScope clipboard(owner);
    if (!clipboard || !::EmptyClipboard()) return false;
    if (!::SetClipboardData(CF_UNICODETEXT, block.get())) return false;
    block.release();  // the clipboard owns it now
    return true;
}

std::optional<std::uint64_t> clipboard_change_counter() {
    if (!windows::clipboard_owner_window()) return std::nullopt;
    return ::GetClipboardSequenceNumber();
}

}  // namespace tarvo::platform
