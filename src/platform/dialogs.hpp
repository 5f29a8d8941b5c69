#pragma once

// Native modal dialogs. Callable from any thread: when the GUI toolkit's loop runs on another
// thread the dialog is shown there and the caller waits for the answer; otherwise it runs on the
// calling thread.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo::platform {

// Lets any thread close a question that another thread waits on; its answer is then No. A question
// closed before it was shown is never shown.
class QuestionClose {
public:
    void close();
    bool closed() const;

    // For the back end while it shows the question: `closer` takes the question down from whatever
    // thread close() runs on. False, and `closer` not kept, when close() came first.
    bool while_shown(std::function<void()> closer);
    void no_longer_shown();

private:
    mutable std::mutex mutex_;
    bool closed_ = false;           // guarded by mutex_
    std::function<void()> closer_;  // guarded by mutex_
};

// A yes/no question above other windows, Yes the default button. False when the user answers No,
// closes the dialog, the dialog cannot be shown, or `close` closed it.
bool ask_yes_no(const std::string& caption, const std::string& text, QuestionClose* close = nullptr);

// A file-open dialog; empty when cancelled or when no dialog can be shown.
std::vector<std::filesystem::path> choose_files(const std::string& title, bool multiple);

}  // namespace tarvo::platform
