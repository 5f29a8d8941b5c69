#include "client/files/file_send_ports.hpp"

#include <fmt/format.h>

#include <vector>

#include "platform/input_file.hpp"
#include "platform/random.hpp"
#include "sent_file_name.hpp"

namespace tarvo::client {

Error no_connection_error() {
    return Error{"sem conexão"};
}

Result<std::monostate> send_file_via(const FileSendPorts& ports, const std::filesystem::path& path,
                                     const std::string& name) {
    Result<InputFile> file = InputFile::open(path);
    if (!file) return file.error();
    if (!file->size()) return Error{"metadata unreadable"};
    const std::uint64_t id = random_u64();
    ports.set_status(fmt::format("Enviando arquivo: {}", name));
    if (!ports.send(ClientMsg{ClientMsg::FileStart{id, name, *file->size()}})) return no_connection_error();

    std::vector<std::uint8_t> buffer(kFileChunkSize);
    for (;;) {
        Result<std::size_t> read = file->read_some(buffer);
        if (!read) return read.error();
        if (*read == 0) break;
        const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(*read);
        if (!ports.send(ClientMsg{ClientMsg::FileChunk{id, Bytes(buffer.begin(), end)}})) {
            return no_connection_error();
        }
    }
    // A lost FileEnd is not noticed here; the technician's file stays open until the connection ends.
    ports.send(ClientMsg{ClientMsg::FileEnd{id}});
    return std::monostate{};
}

void send_file_and_report(const FileSendPorts& ports, const std::filesystem::path& path) {
    const std::string name = sent_file_name(path);
    if (send_file_via(ports, path, name)) {
        ports.set_status(fmt::format("Arquivo enviado ao técnico: {}", name));
    } else {
        (ports.report_failure ? ports.report_failure
                              : ports.set_status)(fmt::format("Falha ao enviar: {}", name));
    }
}

}  // namespace tarvo::client
