#include "client/session/consent.hpp"

#include <fmt/format.h>

#include "client/session/session.hpp"
#include "utf8.hpp"

namespace tarvo::client {

std::string remaining_time_sentence(std::uint64_t remaining_secs) {
    return fmt::format("Acesso liberado sem confirmação por mais {}h{:02}.", remaining_secs / 3600,
                       remaining_secs % 3600 / 60);
}

std::string waiting_status_text(std::string_view server_url) {
    auto consent = check_consent(server_url);
    if (!consent.valid) return "Conectado. Aguardando o técnico iniciar o atendimento.";
    return fmt::format("Aguardando o técnico. {}", remaining_time_sentence(consent.remaining));
}

std::string technician_ended_text(std::string_view server_url) {
    auto consent = check_consent(server_url);
    if (!consent.valid) return "Sessão encerrada pelo técnico.";
    return fmt::format("Sessão encerrada pelo técnico. {}", remaining_time_sentence(consent.remaining));
}

namespace {

bool breaks_the_line(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string shown_technician_name(std::string_view name) {
    std::string shown;
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < name.size(); ++count) {
        if (count == kShownNameLength - 1) {
            // One more code point fits exactly; anything beyond it is cut.
            const std::size_t last = decode_utf8_at(name, pos).length;
            if (pos + last < name.size()) {
                shown += "…";
                return shown;
            }
        }
        const Utf8Step step = decode_utf8_at(name, pos);
        if (!step.valid) {
            shown += "\uFFFD";
        } else if (breaks_the_line(step.code_point)) {
            shown += ' ';
        } else {
            shown.append(name.substr(pos, step.length));
        }
        pos += step.length;
    }
    return shown;
}

std::string consent_question(std::string_view technician_name) {
    return fmt::format(
        "{} quer acessar este computador para prestar suporte.\n\n"
        "Ele poderá ver sua tela, usar o mouse e o teclado.\n\n"
        "Ao permitir, novos acessos nas próximas 24 horas não pedirão confirmação. "
        "Para cancelar, clique em \"Encerrar sessão\".\n\n"
        "Permitir o acesso?",
        shown_technician_name(technician_name));
}

void consent_thread(std::string technician_name, ClientSharedPtr shared, ClientServicesPtr services) {
    const bool accepted =
        services->ask_yes_no(std::string(kConsentCaption), consent_question(technician_name));
    shared->prompt_open = false;
    send_client_msg(*shared, ClientMsg{ClientMsg::SessionAnswer{accepted}});
    if (accepted) {
        save_consent(shared->server_url);
        start_session(shared, services);
    } else {
        set_status_str(*shared, kRefusedText);
    }
}

void auto_accept_thread(ClientSharedPtr shared, ClientServicesPtr services) {
    shared->prompt_open = false;
    send_client_msg(*shared, ClientMsg{ClientMsg::SessionAnswer{true}});
    start_session(shared, services);
}

}  // namespace tarvo::client
