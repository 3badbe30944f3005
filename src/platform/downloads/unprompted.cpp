#include "platform/downloads/unprompted.h"

namespace pellora::platform::downloads {

DownloadVerdict judge_download(UnpromptedDownloads& seen, std::string_view site,
                               std::int64_t last_input_us, std::int64_t now_us,
                               std::optional<bool> kept_answer) {
  // Input that went into an answer is not taken as the user's: as if it had not come.
  if (last_input_us <= seen.answered_until) last_input_us = seen.counted_after_input;
  // Each input of the user, and each site the window comes to, starts the count again.
  if (last_input_us != seen.counted_after_input || site != seen.site) {
    seen.counted_after_input = last_input_us;
    seen.site = std::string(site);
    seen.count = 0;
  }
  const bool fresh_input = last_input_us != 0 && last_input_us != seen.input_used &&
                           last_input_us > seen.answered_until &&
                           now_us - last_input_us < INPUT_LIFETIME_US;
  if (fresh_input) {
    seen.input_used = last_input_us;  // one input, one download
    return DownloadVerdict::Go;
  }
  if (++seen.count == 1) return DownloadVerdict::Go;
  if (!kept_answer) return DownloadVerdict::Ask;
  return *kept_answer ? DownloadVerdict::Go : DownloadVerdict::Refuse;
}

void note_answer(UnpromptedDownloads& seen, std::int64_t now_us) {
  seen.answered_until = now_us + ANSWER_INPUT_US;
}

}  // namespace pellora::platform::downloads
