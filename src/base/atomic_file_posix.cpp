#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

namespace pellora::base {
namespace {

std::string errno_text(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void remove_stale_temporaries(const std::filesystem::path& folder, const std::string& file_name) {
  constexpr auto STALE_AFTER = std::chrono::minutes(1);
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) return;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& entry : entries) {
    if (!is_temporary_of(entry.path().filename().string(), file_name)) continue;
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    const auto written = entry.last_write_time(ec);
    if (ec || now - written < STALE_AFTER) continue;
    std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace

Result<std::string> prepare_folder_of(const std::string& file) {
  const std::filesystem::path path(file);
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("cannot create folder " + folder.string() + ": " + ec.message());
  remove_stale_temporaries(folder, path.filename().string());
  return folder.string();
}

std::optional<std::string> read_small_file(const std::string& file, std::size_t max_size) {
  // Plain descriptors: the standard streams throw from inside the library when the path names a
  // folder, and nothing may escape this function.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > static_cast<off_t>(max_size)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + static_cast<std::size_t>(n) > max_size) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

Status replace_file(const std::string& file, std::string_view text) {
  auto prepared = prepare_folder_of(file);
  if (!prepared) return fail(prepared.error());
  const std::string& folder = *prepared;

  // Same folder as the target, so the rename stays on one file system and is atomic.
  std::string temp = (std::filesystem::path(folder) /
                      (std::filesystem::path(file).filename().string() + ".XXXXXX"))
                         .string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno_text("cannot create a temporary file in", folder, errno));

  auto give_up = [&](const std::string& what) {
    int err = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return fail(errno_text(what, temp, err));
  };
  if (!write_all(fd, text)) return give_up("cannot write");
  // Without the flush a crash soon after the rename can leave an empty file under the final name.
  if (::fsync(fd) != 0) return give_up("cannot flush");
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return give_up("cannot close");
  if (::rename(temp.c_str(), file.c_str()) != 0) return give_up("cannot rename into place");

  // Makes the rename itself durable; the new file is complete either way, so a failure here is
  // not worth reporting.
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return ok();
}

}  // namespace pellora::base
