#pragma once
// The user's answers to a site's requests that the shell leaves to the user (notifications,
// location, downloads of many files without the user's input), kept per origin and kind in a small
// file of the configuration folder so that nobody is asked twice. A file that cannot be read means
// "ask again"; it never stops the program.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace pellora::platform::site_permissions {

inline constexpr std::string_view SITE_PERMISSIONS_FILE_NAME = ".site-permissions.json";

// A kind is one member of a site's object in the file; a program that does not know a kind passes
// over it, so a kind added later leaves the file readable by earlier programs.
enum class Kind { Notifications, Geolocation, MultipleDownloads };

// Keyed by origin ("https://app.pellora.com") and kind; true: allowed, false: blocked.
using Answers = std::map<std::pair<std::string, Kind>, bool>;

std::optional<bool> answer_for(const Answers& answers, std::string_view origin, Kind kind);

// Reads the file; a missing, unreadable, oversized or malformed file, or an entry that is not
// ours, reads as no answers.
Answers read_answers(const std::string& file);
// The file's text as read_answers reads it.
Answers parse_answers(std::string_view text);

// Writes every answer, replacing the file all at once.
Status write_answers(const std::string& file, const Answers& answers);
// The text write_answers writes.
std::string serialize_answers(const Answers& answers);

}  // namespace pellora::platform::site_permissions
