#include "support/test_certificates.hpp"

#include <fmt/format.h>

#include <chrono>
#include <fstream>

#include "support/child_process.hpp"

namespace tarvo::test {
namespace {

bool openssl(const std::filesystem::path& folder, std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    ProcessSpec spec{.argv = std::move(args), .working_dir = folder};
    return run_command(spec, std::chrono::seconds(30)) == 0;
}

bool make_server_certificate(const std::filesystem::path& folder, const std::string& name,
                             const std::string& alt_names) {
    {
        std::ofstream extensions(folder / (name + ".ext"));
        extensions << "basicConstraints=CA:FALSE\nsubjectAltName=" << alt_names << "\n";
    }
    return openssl(folder, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name}) &&
           openssl(folder,
                   {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-days", "2", "-out", name + ".pem", "-extfile", name + ".ext"});
}

}  // namespace

std::optional<TestCertificates> make_test_certificates(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const bool made =
        openssl(folder,
                {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Tarvo Test CA", "-addext",
                 "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
        make_server_certificate(folder, "localhost", "DNS:localhost,IP:127.0.0.1") &&
        make_server_certificate(folder, "elsewhere", "DNS:elsewhere.invalid");
    if (!made) return std::nullopt;
    return TestCertificates{folder / "ca.pem",
                            {folder / "localhost.pem", folder / "localhost.key"},
                            {folder / "elsewhere.pem", folder / "elsewhere.key"}};
}

}  // namespace tarvo::test
