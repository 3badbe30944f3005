#include "platform/updater/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pellora::platform::updater {
namespace {

std::string errno_text(int e) { return std::strerror(e); }

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return ok();
}

}  // namespace

Status launch_detached(std::span<const std::uint8_t> program,
                       const std::vector<std::string>& args) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/pellora-installer-XXXXXX";
  // Close-on-exec, so no process started meanwhile keeps the file open for writing (which would
  // make starting it fail with "text file busy").
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return fail("could not create the installer file: " + errno_text(errno));
  Status written = ::fchmod(fd, 0700) == 0 ? write_all(fd, program) : fail(errno_text(errno));
  if (::close(fd) != 0 && written) written = fail(errno_text(errno));
  if (!written) {
    ::unlink(path.c_str());
    return fail("could not write the installer file " + path + ": " + written.error());
  }

  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> owned(args);
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::unlink(path.c_str());
    return fail("could not start the installer: " + errno_text(errno));
  }
  sigset_t empty;
  sigemptyset(&empty);

  // Fork twice so the installer is nobody's child: it outlives the shell and leaves no zombie.
  // The grandchild reports a failed exec through the pipe; a successful exec closes it silently.
  pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild != 0) {
      if (grandchild < 0) {
        int e = errno;
        (void)!::write(report[1], &e, sizeof e);
      }
      ::_exit(0);
    }
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    // The installer gets the standard streams only, not the shell's windows, sockets or files.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(argv[0], argv.data());
    int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  if (child < 0) {
    int e = errno;
    ::close(report[0]);
    ::unlink(path.c_str());
    return fail("could not start the installer: " + errno_text(e));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int child_errno = 0;
  ssize_t n;
  while ((n = ::read(report[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n > 0) {
    ::unlink(path.c_str());
    return fail("could not start the installer " + path + ": " + errno_text(child_errno));
  }
  return ok();
}

}  // namespace pellora::platform::updater
