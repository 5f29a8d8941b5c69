#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/client_shared.hpp"

namespace tarvo::client {
namespace {

// A file failure stays readable until the next file event or session change: the connection's
// own statuses (dialling, offline, waiting) do not replace it.
TEST(ClientStatus, AFileFailureHoldsAgainstConnectionStatusesOnly) {
    using Step = std::function<void(ClientShared&)>;
    const auto failure = [](ClientShared& s) { set_file_failure_status(s, "Arquivo não recebido: a.bin"); };
    const auto connection = [](ClientShared& s) { set_connection_status(s, "Conectando ao técnico..."); };
    const auto event = [](ClientShared& s) { set_status_str(s, "Sessão ativa"); };
    const struct {
        const char* name;
        std::vector<Step> steps;
        const char* shown;
    } cases[] = {
        {"connection alone", {connection}, "Conectando ao técnico..."},
        {"failure, then connection", {failure, connection, connection}, "Arquivo não recebido: a.bin"},
        {"failure, then event", {failure, event}, "Sessão ativa"},
        {"failure, event, connection", {failure, event, connection}, "Conectando ao técnico..."},
        {"failure after connection", {connection, failure}, "Arquivo não recebido: a.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientShared shared;
        for (const Step& step : c.steps) step(shared);
        EXPECT_EQ(status_text(shared), c.shown);
    }
}

}  // namespace
}  // namespace tarvo::client
