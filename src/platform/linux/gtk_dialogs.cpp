// Message box and file chooser with GTK. On GTK's own thread (or when no thread uses GTK yet)
// the dialog runs modally right here; from any other thread it is shown by GTK's thread and the
// caller waits for the answer. Button labels follow the desktop language, as GTK translates them.

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "platform/dialogs.hpp"
#include "platform/linux/gtk_thread.hpp"
#include "utf8.hpp"

namespace tarvo::platform {
namespace {

// Not modal: like a message box without an owner, it leaves the program's other windows usable.
GtkWidget* make_yes_no_dialog(const std::string& caption, const std::string& text) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags{}, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_YES_NO, "%s", to_utf8_lossy(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), to_utf8_lossy(caption).c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    return dialog;
}

bool yes_no_answer(GtkWidget*, int response) {
    return response == GTK_RESPONSE_YES;
}

GtkWidget* make_file_dialog(const std::string& title, bool multiple) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        to_utf8_lossy(title).c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, g_dgettext("gtk30", "_Cancel"),
        GTK_RESPONSE_CANCEL, g_dgettext("gtk30", "_Open"), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple ? TRUE : FALSE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return dialog;
}

std::vector<std::filesystem::path> chosen_files(GtkWidget* dialog, int response) {
    std::vector<std::filesystem::path> files;
    if (response != GTK_RESPONSE_ACCEPT) return files;
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = names; item != nullptr; item = item->next) {
        files.emplace_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(names, g_free);
    return files;
}

// How long a dialog asked for by a side thread waits for the main thread to start GTK.
constexpr std::chrono::milliseconds kStartUpGrace{3000};

// The dialog on screen, for closing it from elsewhere; read and written on GTK's thread only.
struct ShownDialog {
    GtkWidget* widget = nullptr;
};

// Takes the dialog down as if the user had closed it; a dialog already gone is left alone.
void close_shown(const std::shared_ptr<ShownDialog>& shown) {
    gtk::post_to_gtk_thread([shown] {
        if (shown->widget) gtk_dialog_response(GTK_DIALOG(shown->widget), GTK_RESPONSE_DELETE_EVENT);
    });
}

template <class Result>
struct PendingDialog {
    std::promise<Result> answer;
    Result (*read_answer)(GtkWidget*, int);
    std::shared_ptr<ShownDialog> shown;
    bool answered = false;
};

template <class Result>
void on_response(GtkDialog* dialog, int response, gpointer data) {
    auto* pending = static_cast<PendingDialog<Result>*>(data);
    if (!pending->answered) {
        pending->answered = true;
        pending->answer.set_value(pending->read_answer(GTK_WIDGET(dialog), response));
    }
    pending->shown->widget = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

template <class Result>
void free_pending(gpointer data, GClosure*) {
    auto* pending = static_cast<PendingDialog<Result>*>(data);
    if (!pending->answered) pending->answer.set_value(Result{});
    delete pending;
}

// Shows a dialog built by `make` and returns what `read_answer` makes of the user's response;
// `Result{}` when GTK cannot show it or `close` closes it.
template <class Result, class Make>
Result run_dialog(Make make, Result (*read_answer)(GtkWidget*, int), QuestionClose* close = nullptr) {
    auto shown = std::make_shared<ShownDialog>();
    if (close && !close->while_shown([shown] { close_shown(shown); })) return Result{};
    struct NoLongerShown {
        QuestionClose* close;
        ~NoLongerShown() {
            if (close) close->no_longer_shown();
        }
    } no_longer_shown{close};

    if (gtk::owned_by_other_thread(kStartUpGrace)) {
        auto* pending = new PendingDialog<Result>{{}, read_answer, shown};
        std::future<Result> answer = pending->answer.get_future();
        gtk::post_to_gtk_thread([make, pending, shown, close] {
            GtkWidget* dialog = make();
            shown->widget = dialog;
            g_signal_connect_data(dialog, "response", G_CALLBACK(on_response<Result>), pending,
                                  free_pending<Result>, GConnectFlags{});
            // A close that came before the dialog existed found nothing to take down. `close`
            // outlives this: its owner waits for the answer.
            if (close && close->closed()) {
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
                return;
            }
            gtk_window_present(GTK_WINDOW(dialog));
        });
        return answer.get();
    }
    if (!gtk::init_on_this_thread()) return Result{};
    GtkWidget* dialog = make();
    shown->widget = dialog;
    gtk_window_present(GTK_WINDOW(dialog));
    // A close that came before the dialog existed found nothing to take down: look once more.
    const int response =
        close && close->closed() ? GTK_RESPONSE_DELETE_EVENT : gtk_dialog_run(GTK_DIALOG(dialog));
    shown->widget = nullptr;
    Result result = read_answer(dialog, response);
    gtk_widget_destroy(dialog);
    gtk::flush_pending_events();
    return result;
}

}  // namespace

bool ask_yes_no(const std::string& caption, const std::string& text, QuestionClose* close) {
    return run_dialog<bool>([caption, text] { return make_yes_no_dialog(caption, text); }, yes_no_answer,
                            close);
}

std::vector<std::filesystem::path> choose_files(const std::string& title, bool multiple) {
    return run_dialog<std::vector<std::filesystem::path>>(
        [title, multiple] { return make_file_dialog(title, multiple); }, chosen_files);
}

}  // namespace tarvo::platform
