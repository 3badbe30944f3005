#pragma once
// What the self-update tests ask of the system they run on.
#include <string>

namespace pellora::qel_update::test_system {

// The name the system gives the calling thread, "" when it has none.
std::string current_thread_name();

// The system's text for the error of starting a program file of no known format.
std::string unknown_program_format_text();

void set_environment_variable(const std::string& name, const std::string& value);

}  // namespace pellora::qel_update::test_system
