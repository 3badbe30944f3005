#pragma once
// Which downloads a page may start without the user. A page can save files in a loop, unasked;
// as in a browser, each input of the user lets one download go, and so does the first one a site
// starts on its own since the user's last input. The site's further ones wait for the user's
// answer (or the answer the user gave the site before).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::platform::downloads {

// How long the user's input counts as the reason for a download that follows it.
inline constexpr std::int64_t INPUT_LIFETIME_US = 5'000'000;

// The keys that answer the shell's question about a site's downloads reach the page as well; for
// this long after the answer, input is the answer's, not the user's request for a file.
inline constexpr std::int64_t ANSWER_INPUT_US = 1'000'000;

// How many of a site's downloads wait behind the question at once; the site's further ones while it
// asks are refused. A held download keeps its transfer open, and the network stack keeps only six
// connections to one host: a site that asked on and on would hold every one of them, and the
// application on that host would load nothing more until the user answered.
inline constexpr std::size_t MAX_HELD_DOWNLOADS = 3;

// What one window has seen of its pages' downloads.
struct UnpromptedDownloads {
  std::int64_t input_used = 0;           // the input that last let a download go (its time)
  std::int64_t answered_until = 0;       // input up to this time went into an answer
  std::int64_t counted_after_input = 0;  // the input after which `count` was counted
  std::string site;                      // the origin whose downloads `count` counts
  int count = 0;                         // downloads of `site` that no input let go
};

enum class DownloadVerdict { Go, Ask, Refuse };

// Judges a download that a page of `site` (an origin) starts at `now_us`. `last_input_us` is the
// time of the user's latest input in the window (0 for none); `kept_answer` the user's answer to
// the site's multiple downloads, if one was given. Updates `seen`.
DownloadVerdict judge_download(UnpromptedDownloads& seen, std::string_view site,
                               std::int64_t last_input_us, std::int64_t now_us,
                               std::optional<bool> kept_answer);

// The user answered the question about a site's downloads at `now_us`.
void note_answer(UnpromptedDownloads& seen, std::int64_t now_us);

}  // namespace pellora::platform::downloads
