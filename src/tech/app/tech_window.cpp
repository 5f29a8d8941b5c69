#include "tech/app/tech_window.hpp"

#include "platform/gui_host.hpp"
#include "tech/app/tech_app.hpp"

namespace tarvo::tech {

bool run_tech_window(std::string display_name, TechStatePtr state, std::uint16_t port) {
    platform::GuiWindowOptions options;
    options.app_name = "Tarvo - Técnico";
    options.title = "Tarvo - Técnico";
    options.width = 1360;
    options.height = 860;
    options.min_width = 900;
    options.min_height = 600;
    options.accept_dropped_files = true;
    return platform::run_gui_window(
        options, [&](platform::GuiContext& context) -> std::unique_ptr<platform::GuiApp> {
            return create_tech_app(context, std::move(display_name), std::move(state), port);
        });
}

}  // namespace tarvo::tech
