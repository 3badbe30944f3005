#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/downloads/unprompted.h"

namespace dl = pellora::platform::downloads;
using V = dl::DownloadVerdict;

namespace {

constexpr std::int64_t S = 1'000'000;  // one second, in microseconds
const std::string APP = "https://app.pellora.com";
const std::string OTHER = "https://www.example.org";

struct Step {
  std::string site;
  std::int64_t last_input;  // 0: the user gave no input yet
  std::int64_t now;
  std::optional<bool> kept;
  V expected;
};

void run(const char* what, const std::vector<Step>& steps) {
  dl::UnpromptedDownloads seen;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    EXPECT_EQ(dl::judge_download(seen, s.site, s.last_input, s.now, s.kept), s.expected)
        << what << ", download " << i + 1;
  }
}

}  // namespace

TEST(UnpromptedDownloads, TheFirstGoesAheadTheRestWaitForTheUser) {
  run("a page saving files in a loop", {{APP, 0, 10 * S, {}, V::Go},
                                        {APP, 0, 10 * S + 1, {}, V::Ask},
                                        {APP, 0, 11 * S, {}, V::Ask}});
  run("the site was allowed before", {{APP, 0, 10 * S, true, V::Go},
                                      {APP, 0, 11 * S, true, V::Go},
                                      {APP, 0, 12 * S, true, V::Go}});
  run("the site was blocked before: its first still goes",
      {{APP, 0, 10 * S, false, V::Go}, {APP, 0, 11 * S, false, V::Refuse}});
}

TEST(UnpromptedDownloads, EachInputLetsOneDownloadGo) {
  run("a click on each export", {{APP, 10 * S, 10 * S + 100, {}, V::Go},
                                 {APP, 11 * S, 11 * S + 100, {}, V::Go},
                                 {APP, 12 * S, 12 * S + 100, {}, V::Go},
                                 {APP, 13 * S, 13 * S + 100, {}, V::Go}});
  // One click cannot stand for a burst: after the click's own download and the one free
  // download, the rest wait.
  run("one click, then a burst", {{APP, 10 * S, 10 * S + 100, {}, V::Go},
                                  {APP, 10 * S, 10 * S + 200, {}, V::Go},
                                  {APP, 10 * S, 10 * S + 300, {}, V::Ask},
                                  {APP, 10 * S, 10 * S + 400, {}, V::Ask}});
  run("a new input starts the count again", {{APP, 0, 10 * S, {}, V::Go},
                                             {APP, 0, 11 * S, {}, V::Ask},
                                             {APP, 12 * S, 12 * S + 100, {}, V::Go},
                                             {APP, 12 * S, 12 * S + 200, {}, V::Go},
                                             {APP, 12 * S, 12 * S + 300, {}, V::Ask}});
  // A slow export answers long after the click: the click no longer counts, but the download is
  // the site's first without one.
  run("an input too long ago", {{APP, 10 * S, 10 * S + dl::INPUT_LIFETIME_US, {}, V::Go},
                                {APP, 10 * S, 16 * S, {}, V::Ask}});
}

// The keys that answer the bar (Alt+B) reach the page too; they neither let a download go nor
// start the count again, nor does an earlier input the answer came after.
TEST(UnpromptedDownloads, TheAnswersOwnKeysAreNoRequestForAFile) {
  dl::UnpromptedDownloads seen;
  EXPECT_EQ(dl::judge_download(seen, APP, 9 * S, 9 * S + 100, {}), V::Go);
  EXPECT_EQ(dl::judge_download(seen, APP, 9 * S, 10 * S, {}), V::Go);
  EXPECT_EQ(dl::judge_download(seen, APP, 9 * S, 10 * S + 100, {}), V::Ask);
  dl::note_answer(seen, 11 * S);
  EXPECT_EQ(dl::judge_download(seen, APP, 11 * S + 50, 11 * S + 500, false), V::Refuse);
  EXPECT_EQ(dl::judge_download(seen, APP, 11 * S + 50, 12 * S, false), V::Refuse);
  // The user's own click after that is a request again.
  EXPECT_EQ(dl::judge_download(seen, APP, 13 * S, 13 * S + 100, false), V::Go);
  EXPECT_EQ(dl::judge_download(seen, APP, 13 * S, 13 * S + 200, false), V::Go);
  EXPECT_EQ(dl::judge_download(seen, APP, 13 * S, 13 * S + 300, false), V::Refuse);
}

TEST(UnpromptedDownloads, EachSiteHasItsOwnCount) {
  run("the window went to another site", {{APP, 0, 10 * S, {}, V::Go},
                                          {APP, 0, 11 * S, {}, V::Ask},
                                          {OTHER, 0, 12 * S, {}, V::Go},
                                          {OTHER, 0, 13 * S, {}, V::Ask}});
}
