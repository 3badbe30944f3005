#include <string>

#include <gtest/gtest.h>

#include "platform/downloads/file_name.h"

namespace dl = pellora::platform::downloads;

namespace {

std::string times(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

const std::string KANJI = "\xE6\x97\xA5";      // 3 bytes
const std::string EMOJI = "\xF0\x9F\x93\x8A";  // 4 bytes
const std::string E_ACUTE = "\xC3\xA9";        // 2 bytes

}  // namespace

TEST(FitFileName, ShortensOnACharacterBoundaryAndKeepsTheExtension) {
  struct Case {
    const char* what;
    std::string name;
    std::size_t max;
    std::string expected;
  };
  const Case cases[] = {
      {"a name that fits", times("a", 251) + ".pdf", 255, times("a", 251) + ".pdf"},
      {"ASCII", times("a", 300) + ".pdf", 255, times("a", 251) + ".pdf"},
      // 244 - 4 = 240 bytes of stem hold 80 characters of three bytes.
      {"a Japanese title", times(KANJI, 100) + ".pdf", 244, times(KANJI, 80) + ".pdf"},
      // 241 bytes of stem: the 81st character would be cut inside.
      {"three-byte characters, uneven room", times(KANJI, 100) + ".pdf", 245,
       times(KANJI, 80) + ".pdf"},
      {"four-byte characters", times(EMOJI, 80) + ".csv", 250, times(EMOJI, 61) + ".csv"},
      {"two-byte characters", times(E_ACUTE, 200) + ".xlsx", 100, times(E_ACUTE, 47) + ".xlsx"},
      {"no extension", times(KANJI, 100), 100, times(KANJI, 33)},
      {"a leading dot is no extension", "." + times("b", 300), 10, "." + times("b", 9)},
      {"only the last extension is kept", times("c", 300) + ".tar.gz", 20, times("c", 17) + ".gz"},
      {"dots inside the title", "Q3 v1.2 " + times(KANJI, 100) + ".docx", 30,
       "Q3 v1.2 " + times(KANJI, 5) + ".docx"},
      {"an extension with no room before it", "a." + times("d", 300), 50, "a." + times("d", 48)},
      {"not UTF-8", times("\x80", 300), 255, times("\x80", 255)},
  };
  for (const Case& c : cases) {
    const std::string fitted = dl::fit_file_name(c.name, c.max);
    EXPECT_EQ(fitted, c.expected) << c.what;
    EXPECT_LE(fitted.size(), c.max) << c.what;
  }
}

TEST(FitFileName, TheDefaultRoomIsWhatFileSystemsKeep) {
  const std::string fitted = dl::fit_file_name(times(KANJI, 100) + ".pdf");
  EXPECT_EQ(fitted, times(KANJI, 83) + ".pdf");
  EXPECT_LE(fitted.size(), dl::MAX_NAME_BYTES);
}
