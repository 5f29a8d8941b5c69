// The yes/no question and the file-open dialog. Both are modal loops of their own and need no
// owner window, so they run on the calling thread; the file dialog needs a single-threaded COM
// apartment and moves to a short-lived thread of its own when the caller is in another one.

#include "platform/dialogs.hpp"

#include <windows.h>
// windows.h first: commdlg.h needs its types.
#include <cderr.h>
#include <commdlg.h>
#include <objbase.h>

#include <atomic>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/windows/wide_text.hpp"
#include "platform/windows/win32_open_file_names.hpp"

namespace tarvo::platform {
namespace {

// Room for a few thousand names in one folder at first; a selection that does not fit is asked for
// again once with room for about fifty thousand.
constexpr std::size_t kFileBufferUnits = 65'536;
constexpr std::size_t kLargestFileBufferUnits = 16 * kFileBufferUnits;

// Joined COM apartments are left again on every way out.
class ComApartment {
public:
    ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool single_threaded() const { return SUCCEEDED(result_); }

private:
    HRESULT result_;
};

// The dialog makes the folder it ends in the process's working folder; relative paths elsewhere in
// the program must keep their meaning. OFN_NOCHANGEDIR stops that under Wine but is documented to
// have no effect on the open dialog on Windows, so the folder is also put back here.
class WorkingFolderScope {
public:
    WorkingFolderScope() : saved_(std::filesystem::current_path(error_)) {}
    ~WorkingFolderScope() {
        if (error_) return;
        std::error_code ignored;
        if (std::filesystem::current_path(ignored) != saved_) std::filesystem::current_path(saved_, ignored);
    }
    WorkingFolderScope(const WorkingFolderScope&) = delete;
    WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;

private:
    std::error_code error_;
    std::filesystem::path saved_;
};

std::vector<std::filesystem::path> run_open_dialog(const std::wstring& title, bool multiple) {
    WorkingFolderScope working_folder;
    for (std::size_t units = kFileBufferUnits; units <= kLargestFileBufferUnits; units *= 16) {
        std::wstring buffer(units, L'\0');
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.lpstrFile = buffer.data();
        // Two units stay NUL whatever the dialog writes, so the list always ends inside the buffer.
        dialog.nMaxFile = static_cast<DWORD>(units - 2);
        dialog.lpstrTitle = title.c_str();
        dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                       (multiple ? OFN_ALLOWMULTISELECT : 0);
        if (::GetOpenFileNameW(&dialog)) return windows::parse_open_file_names(buffer);
        if (::CommDlgExtendedError() != FNERR_BUFFERTOOSMALL) break;
    }
    return {};
}

// The message box runs its own loop on the asking thread, which alone may end it: a timer of that
// thread looks every kCloseCheckMs whether the question was closed from elsewhere.
constexpr UINT kCloseCheckMs = 100;
thread_local std::atomic<bool>* t_question_closed = nullptr;

BOOL CALLBACK end_message_box(HWND window, LPARAM) {
    wchar_t name[8] = {};
    if (::GetClassNameW(window, name, 8) && std::wstring_view(name) == L"#32770") ::EndDialog(window, IDNO);
    return TRUE;
}

void CALLBACK check_question_closed(HWND, UINT, UINT_PTR, DWORD) {
    if (t_question_closed && t_question_closed->load())
        ::EnumThreadWindows(::GetCurrentThreadId(), end_message_box, 0);
}

}  // namespace

bool ask_yes_no(const std::string& caption, const std::string& text, QuestionClose* close) {
    const std::wstring wide_caption = windows::to_wide(caption);
    const std::wstring wide_text = windows::to_wide(text);
    auto closed = std::make_shared<std::atomic<bool>>(false);
    if (close && !close->while_shown([closed] { closed->store(true); })) return false;
    t_question_closed = closed.get();
    const UINT_PTR timer = close ? ::SetTimer(nullptr, 0, kCloseCheckMs, check_question_closed) : 0;
    const int answer =
        ::MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(),
                      MB_YESNO | MB_ICONQUESTION | MB_TOPMOST | MB_SETFOREGROUND | MB_DEFBUTTON1);
    if (timer) ::KillTimer(nullptr, timer);
    t_question_closed = nullptr;
    if (close) close->no_longer_shown();
    return answer == IDYES && !closed->load();
}

std::vector<std::filesystem::path> choose_files(const std::string& title, bool multiple) {
    const std::wstring wide_title = windows::to_wide(title);
    {
        ComApartment apartment;
        if (apartment.single_threaded()) return run_open_dialog(wide_title, multiple);
    }
    std::vector<std::filesystem::path> files;
    try {
        std::thread([&] {
            ComApartment apartment;
            if (apartment.single_threaded()) files = run_open_dialog(wide_title, multiple);
        }).join();
    } catch (const std::system_error&) {
        return {};
    }
    return files;
}

}  // namespace tarvo::platform
