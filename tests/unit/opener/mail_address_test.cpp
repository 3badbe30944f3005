#include <gtest/gtest.h>

#include "platform/opener/mail_address.h"

using pellora::platform::opener::without_file_fields;

TEST(MailAddress, FileNamingFieldsAreDroppedWhereverTheyHide) {
  const std::pair<const char*, const char*> cases[] = {
      {"mailto:a@example.org", "mailto:a@example.org"},
      {"mailto:a@example.org?subject=Hi%20there&body=x",
       "mailto:a@example.org?subject=Hi%20there&body=x"},
      {"mailto:a@example.org?attach=/etc/passwd", "mailto:a@example.org"},
      {"mailto:a@example.org?subject=Hi&attach=/etc/passwd&body=b",
       "mailto:a@example.org?subject=Hi&body=b"},
      {"mailto:a@example.org?ATTACHMENT=%2Fetc%2Fshadow&cc=b@example.org",
       "mailto:a@example.org?cc=b@example.org"},
      {"mailto:a@example.org?%61ttach=/x&subject=s", "mailto:a@example.org?subject=s"},
      {"MAILTO:a@example.org?Attach=/x", "mailto:a@example.org"},
      {"mailto:a@example.org?attached=1&attach_me=2",
       "mailto:a@example.org?attached=1&attach_me=2"},
      {"mailto:?to=a@example.org&&attach=/x&", "mailto:?to=a@example.org"},
      // The fragment goes: clients that read fields after "#" would find a file there.
      {"mailto:a@example.org?attach=/x#frag", "mailto:a@example.org"},
      {"mailto:a@example.org?attach=/etc/passwd#?attach=/etc/shadow", "mailto:a@example.org"},
      {"mailto:a@example.org?#?attach=/etc/shadow", "mailto:a@example.org"},
      {"mailto:a@example.org?&#?attach=/etc/shadow", "mailto:a@example.org"},
      {"mailto:a@example.org?subject=x#&attach=/etc/shadow", "mailto:a@example.org?subject=x"},
      {"mailto:a@example.org#attach=/etc/shadow", "mailto:a@example.org"},
      // A client keeping names in C strings reads "attach" here.
      {"mailto:a@example.org?attach%00x=/etc/shadow&cc=b", "mailto:a@example.org?cc=b"},
      {"mailto:a@example.org?aTtAcHmEnT%00=/x", "mailto:a@example.org"},
      // Tabs and newlines are not part of a URL; the parser drops them before the name is read.
      {"mailto:a@example.org?att\tach=/x", "mailto:a@example.org"},
      {"https://example.org/?attach=/x", "https://example.org/?attach=/x"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(without_file_fields(given), expected) << given;
    EXPECT_EQ(without_file_fields(without_file_fields(given)), without_file_fields(given)) << given;
  }
}
