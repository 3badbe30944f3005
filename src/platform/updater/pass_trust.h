#pragma once
// The trust store an update pass checks its servers against, for the pass alone.
//
// On Linux GIO's TLS backend parses the system's trust store the first time a connection asks
// for it and keeps the result for the life of the process: some 8 MiB of resident memory in the
// thread that asked, for a pass that runs every six hours. While a PassTrust lives, connections
// that ask for the default store get a copy of the same system store made for the pass; when it
// ends the copy goes, and the memory it took is handed back to the system. The checks are the
// same as with the backend's own store. Nothing on Windows, whose system store belongs to the OS.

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

}  // namespace pellora::platform::updater
