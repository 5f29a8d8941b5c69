#pragma once

// Starting and ending a session on the client. A session is `session_active` plus a generation:
// the generation rises at every start and every end, and a capture thread runs only while the
// generation is still the one its start produced.

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "client/client_services.hpp"
#include "client/client_shared.hpp"

namespace tarvo::client {

inline constexpr std::string_view kSessionActiveText = "Sessão ativa: o técnico está vendo sua tela.";
inline constexpr std::string_view kUserEndedText =
    "Você encerrou a sessão. O próximo acesso vai pedir sua confirmação.";
inline constexpr std::string_view kConnectionLostText = "Conexão perdida. Tentando novamente...";

// A second start while a session runs changes nothing.
void start_session(const ClientSharedPtr& shared, const ClientServicesPtr& services = real_client_services());

// Ends the session if one is active; sets `text` as the status in every case.
void end_session(const ClientSharedPtr& shared, std::string_view text,
                 const ClientServicesPtr& services = real_client_services());

// The user's "Encerrar sessão": tells the technician from a thread of its own, forgets the
// consent and ends the session.
void user_end_session(const ClientSharedPtr& shared,
                      const ClientServicesPtr& services = real_client_services());

void place_overlay_on_selected_monitor(const ClientSharedPtr& shared,
                                       const ClientServicesPtr& services = real_client_services());

void session_ended_thread(ClientSharedPtr shared);

// How long the technician is offered SessionEnded when the window closes during a session: a
// technician that does not read must not keep the process alive, and the process ends within
// half a second of its window closing.
inline constexpr std::chrono::milliseconds kSessionEndedOffer{250};
// Then the writer's time to put it on the wire.
inline constexpr std::chrono::milliseconds kSessionEndedFlush{200};

// The window was closed: a session ends here at once (no more input, capture stopped, overlay
// hidden; the consent stays), and the technician is told within kSessionEndedOffer if the
// connection takes it. Returns when the process may end.
void end_session_on_window_close(const ClientSharedPtr& shared,
                                 const ClientServicesPtr& services = real_client_services());

// The monitor that a selection means: the one at `selected`, monitor 0 when out of range,
// nothing without monitors.
const MonitorInfo* pick_monitor(const std::vector<MonitorInfo>& monitors, std::uint32_t selected);

}  // namespace tarvo::client
