#pragma once

// Files that a client sends to the technician, written into the received-files folder.

#include <cstdint>
#include <filesystem>
#include <map>

#include "messages.hpp"
#include "output_file.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::tech {

// "Tarvo" under the Downloads folder, else under the home folder, else under ".". Not created here.
std::filesystem::path received_files_dir();

struct ReceivingFile {
    OutputFile file;
    std::filesystem::path path;
};

// The files one connection is receiving, by transfer id; used only by that connection's reader.
using ReceivingFiles = std::map<std::uint64_t, ReceivingFile>;

void receive_file_start(TechState& state, ReceivingFiles& files, const ClientMsg::FileStart& start);
void receive_file_chunk(ReceivingFiles& files, const ClientMsg::FileChunk& chunk);
void receive_file_end(TechState& state, ReceivingFiles& files, const ClientMsg::FileEnd& end);

}  // namespace tarvo::tech
