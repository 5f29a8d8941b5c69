#pragma once

// What the operating system tells a process about how it was started and where it runs. Every text
// is valid UTF-8: malformed parts of arguments and names become U+FFFD.

#include <optional>
#include <string>
#include <vector>

namespace tarvo::platform {

// The arguments, the program's own path first. `argc`/`argv` are main's; a system that keeps a
// wider form of the command line reads that instead.
std::vector<std::string> process_arguments(int argc, const char* const* argv);

// The path of the program as it was started, whose file name picks the role: on Linux the name it
// was started under (a symbolic link's own name), on Windows the module's path. Empty when unknown.
std::string program_path(const std::vector<std::string>& arguments);

// The variable's value when it is set and valid Unicode (also when empty); nothing otherwise.
std::optional<std::string> environment_text(const char* name);

// The system's own name for this computer and for the user running the process; empty when unknown.
std::string system_host_name();
std::string system_user_name();

}  // namespace tarvo::platform
