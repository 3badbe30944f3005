// The release a signature's trusted comment names, against the feed entry it was downloaded for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/updater/release_comment.h"

using pellora::platform::updater::check_release_comment;

TEST(ReleaseComment, OnlyTheAnnouncedVersionAndPlatformPass) {
  const std::vector<std::string> own_keys = {"linux-x86_64-bin", "linux-x86_64"};
  const struct {
    const char* comment;
    const char* version;
    const char* platform_key;  // "" for an entry at the feed's top level
    const char* message;       // "" when it passes
  } cases[] = {
      {"version:1.2.0 platform:linux-x86_64-bin file:p.run", "1.2.0", "linux-x86_64-bin", ""},
      {"version:1.2.0 platform:windows-x86_64-nsis,linux-x86_64 file:p", "1.2.0", "linux-x86_64",
       ""},
      {"version:1.2.0 platform:linux-x86_64", "1.2.0", "", ""},
      {"platform:linux-x86_64-bin\tversion:2.0.0-rc.1+b7", "2.0.0-rc.1+b7", "linux-x86_64-bin",
       ""},
      {"version:1.0.1 platform:linux-x86_64-bin file:p", "9.9.9", "linux-x86_64-bin",
       "the installer's signature is for version 1.0.1, but the feed announces 9.9.9"},
      // Versions are compared as texts: build metadata and leading zeros are not the same release.
      {"version:1.2.0 platform:linux-x86_64-bin", "1.2.0+b", "linux-x86_64-bin",
       "the installer's signature is for version 1.2.0, but the feed announces 1.2.0+b"},
      {"test release", "1.2.0", "linux-x86_64-bin",
       "the installer's signature names no single version (trusted comment `test release`), but "
       "the feed announces 1.2.0"},
      {"version:1.2.0 version:9.9.9 platform:linux-x86_64-bin", "9.9.9", "linux-x86_64-bin",
       "the installer's signature names no single version (trusted comment `version:1.2.0 "
       "version:9.9.9 platform:linux-x86_64-bin`), but the feed announces 9.9.9"},
      {"oldversion:9.9.9 platform:linux-x86_64-bin", "9.9.9", "linux-x86_64-bin",
       "the installer's signature names no single version (trusted comment `oldversion:9.9.9 "
       "platform:linux-x86_64-bin`), but the feed announces 9.9.9"},
      {"version:1.2.0 file:p.run", "1.2.0", "linux-x86_64-bin",
       "the installer's signature names no single platform list (trusted comment `version:1.2.0 "
       "file:p.run`), but the feed's entry is for the platform `linux-x86_64-bin`"},
      {"version:1.2.0 platform:windows-x86_64-nsis", "1.2.0", "linux-x86_64-bin",
       "the installer's signature is for the platform `windows-x86_64-nsis`, but the feed's "
       "entry is for the platform `linux-x86_64-bin`"},
      {"version:1.2.0 platform:linux-x86_64-bin-x", "1.2.0", "linux-x86_64-bin",
       "the installer's signature is for the platform `linux-x86_64-bin-x`, but the feed's entry "
       "is for the platform `linux-x86_64-bin`"},
      {"version:1.2.0 platform:windows-x86_64", "1.2.0", "",
       "the installer's signature is for the platform `windows-x86_64`, but the feed's entry is "
       "for this program's platform"},
  };
  for (const auto& c : cases) {
    auto st = check_release_comment(c.comment, c.version, c.platform_key, own_keys);
    EXPECT_EQ(st.ok() ? "" : st.error(), c.message) << c.comment;
  }
}
