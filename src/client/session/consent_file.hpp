#pragma once

// The user's consent, remembered in one file for one server URL for 24 hours after an explicit Yes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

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

// The user ended the session: the next request asks again.
void forget_consent();

}  // namespace tarvo::client
