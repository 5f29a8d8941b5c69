#pragma once

#include <cstdint>
#include <string>

#include "tech/tech_state.hpp"

namespace tarvo::tech {

// Runs the technician window "Tarvo - Técnico" on the calling thread until it is closed. A window
// that cannot be opened returns at once, false. A session still active when it closes is ended
// first: the client is sent EndSession and the call waits up to 2 s for it to be written.
bool run_tech_window(std::string display_name, TechStatePtr state, std::uint16_t port);

}  // namespace tarvo::tech
