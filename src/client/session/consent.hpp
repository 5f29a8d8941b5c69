#pragma once

// The consent question and its texts, and the two threads that answer a session request: one asks
// the user, one accepts at once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/client_services.hpp"
#include "client/client_shared.hpp"
#include "client/session/consent_file.hpp"

namespace tarvo::client {

// "Acesso liberado sem confirmação por mais {}h{:02}."
std::string remaining_time_sentence(std::uint64_t remaining_secs);

std::string waiting_status_text(std::string_view server_url);

// The status after the technician ended the session, with the time that consent still runs.
std::string technician_ended_text(std::string_view server_url);

// The technician's name as the question shows it: one line of at most kShownNameLength code
// points, cleaned by one_line_text (a line break or a bidirectional control could break the
// question or reorder its text); a longer name is cut and ends in "…".
inline constexpr std::size_t kShownNameLength = 64;
std::string shown_technician_name(std::string_view name);

std::string consent_question(std::string_view technician_name);

inline constexpr std::string_view kConsentCaption = "Tarvo";
inline constexpr std::string_view kRefusedText = "Acesso recusado. Aguardando o técnico.";

// Each answers `request` only while it is still the open one (client/session_request.hpp).
void consent_thread(std::string technician_name, ClientSharedPtr shared, ClientServicesPtr services,
                    SessionRequest request);
void auto_accept_thread(ClientSharedPtr shared, ClientServicesPtr services, SessionRequest request);

}  // namespace tarvo::client
