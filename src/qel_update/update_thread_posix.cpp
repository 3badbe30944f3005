#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/updater/http_get.h"
#include "qel_update/update_thread.h"

namespace pellora::qel_update {

// In the idle scheduling class the thread runs only on CPU time nothing else wants. Where that
// class is refused, the highest nice value of this thread alone (Linux keeps nice values per
// thread) does most of the same. The HTTP stack's shared parts are set up before that, at normal
// priority: an idle thread holding one of their process-wide locks would keep the main thread
// waiting for as long as the machine is busy.
void prepare_update_thread() {
  pthread_setname_np(pthread_self(), "qel-update");
  platform::updater::prepare_http_client();
  const sched_param param{};
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) != 0) {
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
  }
}

}  // namespace pellora::qel_update
