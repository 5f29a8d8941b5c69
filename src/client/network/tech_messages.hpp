#pragma once

// The client's dispatcher for the technician's messages. Runs inside the connection task, so it
// never waits for the outgoing queue or for the user: answers go out from threads of their own.

#include "client/client_services.hpp"
#include "client/client_shared.hpp"
#include "messages.hpp"

namespace tarvo::client {

void handle_tech_msg(const ClientSharedPtr& shared, TechMsg msg,
                     const ClientServicesPtr& services = real_client_services());

}  // namespace tarvo::client
