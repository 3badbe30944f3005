#pragma once
// The trust store an update pass checks its servers against, for the pass alone.
//
// On Linux GIO's TLS backend parses the system's trust store the first time a connection asks
// for it and keeps the result for the life of the process: some 8 MiB of resident memory in the
// thread that asked, for a pass that runs every six hours. While a PassTrust lives, connections
// that ask for the default store get a copy of the same system store made for the pass; when it
// ends the copy goes, and return_freed_memory() hands the pages it took back to the system. The
// checks are the same as with the backend's own store. Nothing on Windows, whose system store
// belongs to the OS.

namespace pellora::platform::updater {

class PassTrust {
 public:
  PassTrust();
  ~PassTrust();
  PassTrust(const PassTrust&) = delete;
  PassTrust& operator=(const PassTrust&) = delete;

  // Whether the pass has a store of its own; false where the backend's shared one serves.
  bool own_store() const { return store_ != nullptr; }

 private:
  void* store_ = nullptr;  // the GTlsDatabase made for the pass, on Linux
};

// Gives the pages that freed memory still holds, in every thread's allocation arena, back to the
// system. It takes each arena's lock in turn, the main thread's too, so it belongs on a thread of
// normal priority: one at idle priority could hold that lock for as long as the machine is busy.
// Nothing on Windows.
void return_freed_memory();

}  // namespace pellora::platform::updater
