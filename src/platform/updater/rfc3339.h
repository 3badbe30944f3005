#pragma once
// RFC 3339 date-time ("2026-12-14T13:05:00Z", "2026-12-14t13:05:00.5+01:00").
#include <string_view>

#include "base/result.h"

namespace pellora::platform::updater {

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int offset_minutes = 0;  // east of UTC
};

// The error text describes the fault, e.g. "the month 13 is out of range".
Result<DateTime> parse_rfc3339(std::string_view text);

}  // namespace pellora::platform::updater
