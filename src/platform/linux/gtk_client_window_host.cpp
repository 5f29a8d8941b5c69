// The client window with GTK 3: a non-resizable top-level window holding a GtkFixed, so that
// every control sits at the pixel position the layout gives it.

#include <gtk/gtk.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/client_window_host.hpp"
#include "platform/linux/gtk_thread.hpp"
#include "utf8.hpp"

namespace tarvo::platform {
namespace {

// Font heights are pixels, not points: absolute Pango sizes keep them independent of GTK's own
// DPI scaling, which the layout has already applied.
int line_height(const ControlDescription& description) {
    return std::max(1, description.font_height * 5 / 4);
}

// As many lines as fit `height`: what the label shows before it ends in an ellipsis.
void limit_lines(GtkWidget* label, int height, int line_height) {
    gtk_label_set_lines(GTK_LABEL(label), std::max(1, height / line_height));
}

void style_label(GtkWidget* label, const ControlDescription& description, bool coloured) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Segoe UI,sans-serif");
    pango_font_description_set_absolute_size(font, description.font_height * PANGO_SCALE);
    pango_font_description_set_weight(font, static_cast<PangoWeight>(description.font_weight));
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_font_desc_new(font));
    if (coloured) {
        const auto channel = [&](int shift) {
            return static_cast<guint16>(((description.text_rgb >> shift) & 0xFF) * 257);
        };
        pango_attr_list_insert(attributes, pango_attr_foreground_new(channel(16), channel(8), channel(0)));
    }
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
    pango_font_description_free(font);

    // Wrap inside the given width and never grow past the given height (a label that needs more
    // is given more with move_control).
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    limit_lines(label, description.height, line_height(description));
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
}

void add_css(GtkWidget* widget, const std::string& css) {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

struct WakeTarget {
    std::function<void()> on_wake;
    bool alive = true;  // read and written on GTK's thread only
};

class GtkClientWindowHost final : public ClientWindowHost {
public:
    explicit GtkClientWindowHost(const WindowDescription& description) {
        gdk_set_program_class(description.window_class.c_str());
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), to_utf8_lossy(description.title).c_str());
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        add_css(window_, fmt::format("window {{ background-color: #{:06X}; }}",
                                     description.background_rgb & 0xFFFFFF));
        fixed_ = gtk_fixed_new();
        gtk_widget_set_size_request(fixed_, description.client_width, description.client_height);
        gtk_container_add(GTK_CONTAINER(window_), fixed_);
        g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    }

    ~GtkClientWindowHost() override {
        for (auto& target : wake_targets_) target->alive = false;
        if (window_ != nullptr) {
            g_signal_handlers_disconnect_by_data(window_, this);
            gtk_widget_destroy(window_);
        }
    }

    ControlId add_control(const ControlDescription& description, std::function<void()> on_click) override {
        GtkWidget* widget = nullptr;
        const std::string text = to_utf8_lossy(description.text);
        if (description.kind == ControlDescription::Kind::Label) {
            widget = gtk_label_new(text.c_str());
            gtk_label_set_xalign(GTK_LABEL(widget), 0.5f);
            gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
            style_label(widget, description, true);
        } else {
            widget = gtk_button_new_with_label(text.c_str());
            style_label(gtk_bin_get_child(GTK_BIN(widget)), description, false);
            // The theme's wide padding would wrap labels that fit a native button.
            add_css(widget, "button { padding: 2px 4px; }");
            click_handlers_.push_back(std::make_unique<std::function<void()>>(std::move(on_click)));
            g_signal_connect(widget, "clicked", G_CALLBACK(on_clicked), click_handlers_.back().get());
        }
        gtk_widget_set_size_request(widget, description.width, description.height);
        gtk_fixed_put(GTK_FIXED(fixed_), widget, description.x, description.y);
        controls_.push_back(widget);
        line_heights_.push_back(line_height(description));
        return controls_.size() - 1;
    }

    void set_text(ControlId control, const std::string& text) override {
        if (control >= controls_.size() || window_ == nullptr) return;
        GtkWidget* widget = controls_[control];
        const std::string shown = to_utf8_lossy(text);
        if (GTK_IS_LABEL(widget)) {
            gtk_label_set_text(GTK_LABEL(widget), shown.c_str());
        } else {
            gtk_label_set_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(widget))), shown.c_str());
        }
    }

    void set_enabled(ControlId control, bool enabled) override {
        if (control >= controls_.size() || window_ == nullptr) return;
        gtk_widget_set_sensitive(controls_[control], enabled ? TRUE : FALSE);
    }

    int text_height(ControlId control) override {
        if (control >= controls_.size() || window_ == nullptr) return 0;
        GtkWidget* widget = controls_[control];
        if (!GTK_IS_LABEL(widget)) return 0;
        int width = 0, height = 0;
        gtk_widget_get_size_request(widget, &width, &height);
        // Measured without the limits it has now, so that a shorter text can give room back.
        gtk_widget_set_size_request(widget, width, -1);
        gtk_label_set_lines(GTK_LABEL(widget), -1);
        gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_NONE);
        int minimum = 0, natural = 0;
        gtk_widget_get_preferred_height_for_width(widget, width, &minimum, &natural);
        gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
        limit_lines(widget, height, line_heights_[control]);
        gtk_widget_set_size_request(widget, width, height);
        return natural;
    }

    void move_control(ControlId control, int x, int y, int width, int height) override {
        if (control >= controls_.size() || window_ == nullptr) return;
        GtkWidget* widget = controls_[control];
        gtk_widget_set_size_request(widget, width, height);
        if (GTK_IS_LABEL(widget)) limit_lines(widget, height, line_heights_[control]);
        gtk_fixed_move(GTK_FIXED(fixed_), widget, x, y);
    }

    void set_client_size(int width, int height) override {
        if (window_ == nullptr) return;
        gtk_widget_set_size_request(fixed_, width, height);
        // A window that cannot be resized by the user still follows its content's size.
        gtk_window_resize(GTK_WINDOW(window_), width, height);
    }

    std::function<void()> make_waker(std::function<void()> on_wake) override {
        auto target = std::make_shared<WakeTarget>(WakeTarget{std::move(on_wake)});
        wake_targets_.push_back(target);
        return [target] {
            gtk::post_to_gtk_thread([target] {
                if (target->alive) target->on_wake();
            });
        };
    }

    void run() override {
        if (window_ == nullptr) return;
        gtk_widget_show_all(window_);
        gtk_main();
    }

private:
    static void on_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<GtkClientWindowHost*>(data);
        self->window_ = nullptr;
        gtk_main_quit();
    }

    static void on_clicked(GtkButton*, gpointer data) {
        const auto& handler = *static_cast<std::function<void()>*>(data);
        if (handler) handler();
    }

    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    std::vector<GtkWidget*> controls_;
    std::vector<int> line_heights_;                                       // per control, for its line limit
    std::vector<std::unique_ptr<std::function<void()>>> click_handlers_;  // outlive the window
    std::vector<std::shared_ptr<WakeTarget>> wake_targets_;
};

}  // namespace

std::unique_ptr<ClientWindowHost> create_client_window_host(const WindowDescription& description) {
    if (!gtk::init_on_this_thread()) return nullptr;
    return std::make_unique<GtkClientWindowHost>(description);
}

}  // namespace tarvo::platform
