// Which addresses the URL opener hands to the system: the user's browser and mail client take
// https and mailto addresses; nothing else reaches the system's handlers.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/opener/address_rule.h"

using pellora::platform::opener::address_to_open;

TEST(AddressRule, OnlyHttpsAndMailtoAddressesAreHandedOver) {
  struct Case {
    const char* given;
    std::optional<std::string> handed_over;  // unset: refused
  };
  const Case cases[] = {
      {"https://example.org/a?b#c", "https://example.org/a?b#c"},
      {"HTTPS://Example.ORG", "https://example.org/"},
      {"mailto:a@example.org?subject=hi", "mailto:a@example.org?subject=hi"},
      {"mailto:a@example.org?attach=/etc/passwd", "mailto:a@example.org"},
      {"http://example.org/", std::nullopt},
      {"tel:+15551234", std::nullopt},
      {"file:///C:/Windows/System32/calc.exe", std::nullopt},
      {"file:///usr/bin/xterm", std::nullopt},
      {"ms-settings:privacy", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"calc.exe", std::nullopt},
      {"C:\\Windows\\System32\\calc.exe", std::nullopt},
      {"/usr/bin/xterm", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto result = address_to_open(c.given);
    if (c.handed_over) {
      ASSERT_TRUE(result) << c.given << ": " << result.error();
      EXPECT_EQ(*result, *c.handed_over) << c.given;
    } else {
      EXPECT_FALSE(result) << c.given << " was handed over as " << *result;
    }
  }
}

TEST(AddressRule, ARefusalSaysWhy) {
  EXPECT_EQ(address_to_open("tel:+15551234").error(),
            "only https and mailto addresses are opened, not tel");
  EXPECT_EQ(address_to_open("calc.exe").error(), "not an address that can be opened: calc.exe");
  EXPECT_EQ(address_to_open("").error(), "no address to open");
}
