// A stand-in installer binary: writes its arguments, one a line, and how many descriptors beyond
// the standard streams it was started with, to the file named by PELLORA_TEST_MARKER (written
// aside and renamed, so a reader never sees half of it).
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* marker = std::getenv("PELLORA_TEST_MARKER");
  if (!marker) return 2;
  int extra = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(fds)) {
      int fd = std::atoi(e->d_name);
      if (e->d_name[0] != '.' && fd > 2 && fd != dirfd(fds)) ++extra;
    }
    closedir(fds);
  }
  std::string part = std::string(marker) + ".part";
  FILE* out = std::fopen(part.c_str(), "w");
  if (!out) return 3;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  std::fprintf(out, "extra descriptors: %d\n", extra);
  if (std::fclose(out) != 0) return 4;
  return std::rename(part.c_str(), marker) == 0 ? 0 : 5;
}
