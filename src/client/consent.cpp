#include "client/consent.hpp"

#include <fmt/format.h>

#include "client/outgoing_queue.hpp"
#include "client/session.hpp"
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

namespace {

// The request stays taken until the session has started, so no second answer can overtake it.
void carry_out_answer(const ClientSharedPtr& shared, const ClientServicesPtr& services,
                      const SessionRequest& request, bool accepted, bool asked) {
    if (!shared->requests.answer(request)) return;  // withdrawn or replaced: it has no answer
    send_client_msg_on(request.connection, ClientMsg{ClientMsg::SessionAnswer{accepted}});
    if (accepted) {
        if (asked) save_consent(shared->server_url);
        start_session(shared, services);
    } else {
        set_status_str(*shared, kRefusedText);
    }
    if (auto end_text = shared->requests.done(request)) end_session(shared, *end_text, services);
}

}  // namespace

void consent_thread(std::string technician_name, ClientSharedPtr shared, ClientServicesPtr services,
                    SessionRequest request) {
    const bool accepted = services->ask_yes_no(std::string(kConsentCaption),
                                               consent_question(technician_name), *request.question);
    carry_out_answer(shared, services, request, accepted, true);
}

void auto_accept_thread(ClientSharedPtr shared, ClientServicesPtr services, SessionRequest request) {
    carry_out_answer(shared, services, request, true, false);
}

}  // namespace tarvo::client
