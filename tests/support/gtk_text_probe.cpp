#include "support/gtk_text_probe.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "platform/linux/gtk_thread.hpp"
#include "support/wait.hpp"

namespace tarvo::test {

namespace {

struct Copy {
    GtkTextBuffer* buffer;
    std::mutex* mutex;
    std::string* text;
    bool pending = false;
};

gboolean copy_text(gpointer data) {
    auto* copy = static_cast<Copy*>(data);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(copy->buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(copy->buffer, &start, &end, FALSE);
    {
        std::lock_guard lock(*copy->mutex);
        *copy->text = text;
    }
    g_free(text);
    copy->pending = false;
    return G_SOURCE_REMOVE;
}

void on_changed(GtkTextBuffer*, gpointer data) {
    auto* copy = static_cast<Copy*>(data);
    if (copy->pending) return;
    copy->pending = true;
    g_idle_add(copy_text, copy);
}

struct StallCount {
    GtkTextProbe::Stalls stalls;
    int presses;
};

gboolean on_key_press(GtkWidget*, GdkEvent*, gpointer data) {
    auto* stall = static_cast<StallCount*>(data);
    if (stall->stalls.every > 0 && ++stall->presses % stall->stalls.every == 0)
        std::this_thread::sleep_for(stall->stalls.pause);
    return FALSE;  // the view goes on to insert the character
}

}  // namespace

GtkTextProbe::GtkTextProbe(int x, int y, int width, int height, Stalls stalls) {
    thread_ = std::thread([=, this] { run(x, y, width, height, stalls); });
    wait_until([this] { return ready_.load(); }, std::chrono::seconds(10));
}

GtkTextProbe::~GtkTextProbe() {
    if (void* running = loop_.load()) {
        auto* loop = static_cast<GMainLoop*>(running);
        platform::gtk::post_to_gtk_thread([loop] { g_main_loop_quit(loop); });
    }
    if (thread_.joinable()) thread_.join();
}

std::string GtkTextProbe::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void GtkTextProbe::run(int x, int y, int width, int height, Stalls stalls) {
    if (!platform::gtk::init_on_this_thread()) {
        ready_ = true;
        return;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    loop_ = loop;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(window), x, y);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_CHAR);
    gtk_container_add(GTK_CONTAINER(window), view);
    Copy copy{gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), &mutex_, &text_};
    g_signal_connect(copy.buffer, "changed", G_CALLBACK(on_changed), &copy);
    StallCount stall{stalls, 0};
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), &stall);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);
    gtk_window_present(GTK_WINDOW(window));
    window_ = GDK_WINDOW_XID(gtk_widget_get_window(window));
    ready_ = true;
    g_main_loop_run(loop);
    g_signal_handlers_disconnect_by_data(copy.buffer, &copy);
    gtk_widget_destroy(window);
    g_main_loop_unref(loop);
}

}  // namespace tarvo::test
