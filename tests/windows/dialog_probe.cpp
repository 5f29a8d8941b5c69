// Shows one of the platform dialogs from a thread of its own and prints the answer, for a driver
// that answers it with the keyboard:
//   dialog_probe ask CAPTION TEXT                   prints "yes" or "no"
//   dialog_probe ask-closed CAPTION TEXT            closes the question from another thread once it
//                                                   shows; prints "closed" when it went away as No
//   dialog_probe choose TITLE single|multiple [mta] prints each chosen path on a line, then "end"
// "mta" puts the asking thread in a multithreaded COM apartment first.

#include <windows.h>

#include <objbase.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs.hpp"
#include "platform/process.hpp"
#include "platform/windows/wide_text.hpp"

namespace {

void print_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = tarvo::platform::process_arguments(argc, argv);
    if (args.size() >= 4 && args[1] == "ask") {
        bool yes = false;
        std::thread([&] { yes = tarvo::platform::ask_yes_no(args[2], args[3]); }).join();
        print_line(yes ? "yes" : "no");
        return 0;
    }
    if (args.size() >= 4 && args[1] == "ask-closed") {
        tarvo::platform::QuestionClose close;
        bool yes = true;
        std::thread asking([&] { yes = tarvo::platform::ask_yes_no(args[2], args[3], &close); });
        const std::wstring caption = tarvo::platform::windows::to_wide(args[2]);
        bool shown = false;
        for (int i = 0; i < 600 && !shown; ++i) {
            shown = ::FindWindowW(nullptr, caption.c_str()) != nullptr;
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        close.close();
        asking.join();
        const bool gone = ::FindWindowW(nullptr, caption.c_str()) == nullptr;
        print_line(!shown ? "never shown" : (!yes && gone) ? "closed" : "still answered");
        return 0;
    }
    if (args.size() >= 4 && args[1] == "choose") {
        const bool multiple = args[3] == "multiple";
        const bool mta = args.size() >= 5 && args[4] == "mta";
        std::vector<std::filesystem::path> files;
        const std::filesystem::path folder_before = std::filesystem::current_path();
        std::thread([&] {
            if (mta) ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            files = tarvo::platform::choose_files(args[2], multiple);
            if (mta) ::CoUninitialize();
        }).join();
        for (const auto& file : files) print_line(tarvo::platform::windows::to_utf8(file.native()));
        // Relative paths elsewhere in the program must mean after the dialog what they meant before.
        if (std::filesystem::current_path() != folder_before) {
            print_line("working folder moved to " +
                       tarvo::platform::windows::to_utf8(std::filesystem::current_path().native()));
        }
        print_line("end");
        return 0;
    }
    print_line("usage: dialog_probe ask CAPTION TEXT | choose TITLE single|multiple [mta]");
    return 2;
}
