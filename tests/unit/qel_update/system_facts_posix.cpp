#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system_facts.h"

namespace pellora::qel_update::test_system {

std::string current_thread_name() {
  char name[32] = "";
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

std::string unknown_program_format_text() { return std::strerror(ENOEXEC); }

void set_environment_variable(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace pellora::qel_update::test_system
