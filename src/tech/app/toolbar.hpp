#pragma once

// The session toolbar above the remote screen: monitor, tools, colours, drawings, files, refresh
// and the throughput line.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages.hpp"
#include "platform/gui_host.hpp"
#include "tech/app/tech_app.hpp"

namespace tarvo::tech {

inline constexpr std::array<Rgba, 5> kPenSwatches = {{
    {235, 40, 40, 255},
    {255, 200, 0, 255},
    {30, 200, 90, 255},
    {40, 130, 255, 255},
    {255, 255, 255, 255},
}};

// "Monitor {} ({}x{}){}" for the chooser's row of monitor `index`.
std::string monitor_row_text(std::size_t index, const MonitorInfo& monitor);

void top_bar(TechApp& app, std::uint64_t connection_id, ClientQueueSender& queue,
             const platform::GuiFonts& fonts);

void toolbar(const std::vector<MonitorInfo>& monitors, std::uint32_t selected, TechApp& app,
             std::uint64_t connection_id, ClientQueueSender& queue, const platform::GuiFonts& fonts);

// The open chooser's rows; a click sets `selected`.
void monitor_rows(const std::vector<MonitorInfo>& monitors, std::uint32_t& selected);

}  // namespace tarvo::tech
