#include "platform/updater/rfc3339.h"

#include <string>

namespace pellora::platform::updater {
namespace {

struct Reader {
  std::string_view s;
  std::size_t pos = 0;

  bool digits(std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      char c = s[pos + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    out = v;
    pos += n;
    return true;
  }
  bool literal(char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool literal_ci(char c) {  // 'T' and 'Z' may be written in lower case
    if (pos < s.size() && (s[pos] == c || s[pos] == c - 'A' + 'a')) {
      ++pos;
      return true;
    }
    return false;
  }
};

Error at(const Reader& r, std::string_view what) {
  return fail("expected " + std::string(what) + " at position " + std::to_string(r.pos));
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in_month(int y, int m) {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : DAYS[m - 1];
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader r{text};
  DateTime t;
  if (!r.digits(4, t.year)) return at(r, "a four-digit year");
  if (!r.literal('-')) return at(r, "`-`");
  if (!r.digits(2, t.month)) return at(r, "a two-digit month");
  if (t.month < 1 || t.month > 12)
    return fail("the month " + std::to_string(t.month) + " is out of range");
  if (!r.literal('-')) return at(r, "`-`");
  if (!r.digits(2, t.day)) return at(r, "a two-digit day");
  if (t.day < 1 || t.day > days_in_month(t.year, t.month))
    return fail("the day " + std::to_string(t.day) + " is out of range for its month");
  if (!r.literal_ci('T')) return at(r, "`T` between date and time");
  if (!r.digits(2, t.hour)) return at(r, "a two-digit hour");
  if (t.hour > 23) return fail("the hour " + std::to_string(t.hour) + " is out of range");
  if (!r.literal(':')) return at(r, "`:`");
  if (!r.digits(2, t.minute)) return at(r, "two-digit minutes");
  if (t.minute > 59) return fail("the minute " + std::to_string(t.minute) + " is out of range");
  if (!r.literal(':')) return at(r, "`:`");
  if (!r.digits(2, t.second)) return at(r, "two-digit seconds");
  if (t.second > 60) return fail("the second " + std::to_string(t.second) + " is out of range");
  if (r.literal('.')) {
    int d;
    if (!r.digits(1, d)) return at(r, "a digit of the fraction of a second");
    while (r.digits(1, d)) {
    }
  }
  if (r.literal_ci('Z')) {
    t.offset_minutes = 0;
  } else if (r.pos < text.size() && (text[r.pos] == '+' || text[r.pos] == '-')) {
    int sign = text[r.pos] == '-' ? -1 : 1;
    ++r.pos;
    int oh, om;
    if (!r.digits(2, oh)) return at(r, "a two-digit offset hour");
    if (oh > 23) return fail("the offset hour " + std::to_string(oh) + " is out of range");
    if (!r.literal(':')) return at(r, "`:` in the offset");
    if (!r.digits(2, om)) return at(r, "two-digit offset minutes");
    if (om > 59) return fail("the offset minute " + std::to_string(om) + " is out of range");
    t.offset_minutes = sign * (oh * 60 + om);
  } else {
    return at(r, "`Z` or a numeric offset");
  }
  if (r.pos != text.size())
    return fail("unexpected text after the time at position " + std::to_string(r.pos));
  return t;
}

}  // namespace pellora::platform::updater
