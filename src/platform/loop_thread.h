#pragma once
// The thread contract of the platform layer: functions that touch windows run on the event-loop
// thread only. The thread that builds the application runs its loop, and both record it; with the
// PELLORA_THREAD_CHECK build option every such entry point checks it and stops the program at the
// first call from another thread, naming the function, instead of letting the toolkit corrupt its
// state later. The check does not depend on NDEBUG: the test builds turn it on in release builds.
#include <string_view>

namespace pellora::platform {

// Called when the application is built and again by run_event_loop, on the thread that runs the
// loop.
void record_loop_thread();

// Whether the caller runs on the recorded loop thread; true before any was recorded.
bool on_loop_thread();

// Whether this build checks the thread at all (the PELLORA_THREAD_CHECK option).
bool loop_thread_checked();

// With the check built in, prints "<entry point> called off the event-loop thread" and aborts
// when on_loop_thread() is false; without it, does nothing.
void check_loop_thread(std::string_view entry_point);

}  // namespace pellora::platform
