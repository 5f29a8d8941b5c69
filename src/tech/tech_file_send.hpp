#pragma once

// Sending files to the client in session: each file as FileStart, its chunks and FileEnd, on a
// thread of its own that waits for room in the client's queue.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui_host.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::tech {

constexpr std::size_t kFileChunkSize = 262'144;

// Starts a detached sender for `paths` when a session is active; otherwise drops them.
void start_file_send(const TechStatePtr& state, std::vector<std::filesystem::path> paths);

// The sender's body: the files in order, logged by name.
void tech_file_send_thread(std::vector<std::filesystem::path> paths, TechStatePtr state,
                           std::shared_ptr<ClientQueueSender> queue);

// The name a file travels under: its last path component ("arquivo" when there is none), with
// invalid UTF-8 replaced.
std::string file_send_name(const std::filesystem::path& path);

// The paths of what was dropped on the window this frame.
std::vector<std::filesystem::path> dropped_file_paths(platform::GuiContext& context);

}  // namespace tarvo::tech
