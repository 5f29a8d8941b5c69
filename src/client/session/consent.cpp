#include "client/session/consent.hpp"

#include <fmt/format.h>

#include "client/network/outgoing_queue.hpp"
#include "client/session/session.hpp"
#include "shown_text.hpp"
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

// The bytes of the first `count` code points of `text` (all of it when it holds fewer).
std::size_t code_point_prefix(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) pos += decode_utf8_at(text, pos).length;
    return pos;
}

}  // namespace

std::string shown_technician_name(std::string_view name) {
    // Cleaning keeps the number of code points, so the name is cut first.
    if (code_point_prefix(name, kShownNameLength) == name.size()) return one_line_text(name);
    return one_line_text(name.substr(0, code_point_prefix(name, kShownNameLength - 1))) + "…";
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
