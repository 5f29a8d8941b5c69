#pragma once

// Files that a client sends to the technician, written into the received-files folder. A file gets its
// name there only when it arrived whole; one that did not is removed and logged.

#include <cstdint>
#include <filesystem>
#include <map>

#include "file_naming.hpp"
#include "messages.hpp"
#include "received_file.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::tech {

// "Tarvo" under the Downloads folder, else under the home folder, else under ".". Not created here.
std::filesystem::path received_files_dir();

struct ReceivingFile {
    ReceivedFile file;
};

// The files one connection is receiving, by transfer id; used only by that connection's reader.
using ReceivingFiles = std::map<std::uint64_t, ReceivingFile>;

void receive_file_start(TechState& state, ReceivingFiles& files, const ClientMsg::FileStart& start);
void receive_file_chunk(TechState& state, ReceivingFiles& files, const ClientMsg::FileChunk& chunk);
void receive_file_end(TechState& state, ReceivingFiles& files, NameNumbering& names,
                      const ClientMsg::FileEnd& end);
// The connection is over: every transfer still open is removed and logged.
void drop_receiving_files(TechState& state, ReceivingFiles& files);

}  // namespace tarvo::tech
