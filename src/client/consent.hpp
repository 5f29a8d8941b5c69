#pragma once

// The user's consent, remembered for one server URL for 24 hours after an explicit Yes, and the
// two threads that answer a session request: one asks the user, one accepts at once.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "client/client_services.hpp"
#include "client/client_shared.hpp"

namespace tarvo::client {

inline constexpr std::uint64_t kConsentValiditySecs = 86'400;

struct ConsentCheck {
    bool valid = false;
    std::uint64_t remaining = 0;  // seconds, 1 to 86,400 when valid
    bool operator==(const ConsentCheck&) const = default;
};

// <local application data>/Tarvo/consentimento.txt; nothing when that folder is unknown.
std::optional<std::filesystem::path> consent_file_path();

std::uint64_t unix_now_secs();

ConsentCheck check_consent(std::string_view server_url);

// The validity rule applied to a consent file's bytes at the time `now`.
ConsentCheck evaluate_consent(std::string_view file_text, std::string_view server_url, std::uint64_t now);

void save_consent(std::string_view server_url);

// "Acesso liberado sem confirmação por mais {}h{:02}."
std::string remaining_time_sentence(std::uint64_t remaining_secs);

std::string waiting_status_text(std::string_view server_url);

// The status after the technician ended the session, with the time that consent still runs.
std::string technician_ended_text(std::string_view server_url);

// The technician's name as the question shows it: one line of at most kShownNameLength code
// points. Control characters, line and paragraph separators and bidirectional controls become
// spaces (they could break the question or reorder its text); a longer name is cut and ends in "…".
inline constexpr std::size_t kShownNameLength = 64;
std::string shown_technician_name(std::string_view name);

std::string consent_question(std::string_view technician_name);

inline constexpr std::string_view kConsentCaption = "Tarvo";
inline constexpr std::string_view kRefusedText = "Acesso recusado. Aguardando o técnico.";

void consent_thread(std::string technician_name, ClientSharedPtr shared, ClientServicesPtr services);
void auto_accept_thread(ClientSharedPtr shared, ClientServicesPtr services);

}  // namespace tarvo::client
