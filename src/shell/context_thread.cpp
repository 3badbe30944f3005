#include <pthread.h>

#include <exception>
#include <optional>
#include <string>

#include "shell/context.h"

namespace pellora::shell {
namespace {

struct ContextJob {
  std::optional<AppContext> context;
  std::string error;
};

void* make_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = create_context();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

}  // namespace

Result<AppContext> create_context_on_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0 &&
                 pthread_attr_setstacksize(&attr, CONTEXT_THREAD_STACK) == 0 &&
                 pthread_create(&thread, &attr, make_context, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return fail("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.context) return fail("failed to create the generated configuration: " + job.error);
  return std::move(*job.context);
}

}  // namespace pellora::shell
