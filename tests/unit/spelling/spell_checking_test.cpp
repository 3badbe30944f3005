// The dictionaries asked for come from the locale's language names, and the engine's context ends
// up checking spelling with the ones installed (hunspell-en-us is, by the install script).
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {
namespace {

TEST(SpellingLanguages, FromTheLocalesLanguageNames) {
  struct Case {
    std::vector<const char*> names;
    std::vector<std::string> languages;
  };
  const std::vector<Case> cases = {
      {{"de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"}, {"de_AT", "de"}},
      {{"sr_RS.UTF-8@latin", "sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr_RS", "sr"}},
      {{"en_GB", "en", "fr_FR", "fr", "en", "C"}, {"en_GB", "en", "fr_FR", "fr"}},
      // No language at all in the locale: English.
      {{"C.UTF-8", "C"}, {"en_US"}},
      {{"POSIX"}, {"en_US"}},
      {{}, {"en_US"}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> names = c.names;
    names.push_back(nullptr);
    EXPECT_EQ(spelling_languages(names.data()), c.languages) << c.names.size() << " names";
  }
}

TEST(SpellChecking, TheContextChecksInTheLocalesInstalledLanguages) {
  // GLib takes the language list from LANGUAGE first; xx_YY has no dictionary anywhere.
  ASSERT_EQ(setenv("LANGUAGE", "en_US:xx_YY", 1), 0);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  WebKitWebContext* context = webkit_web_context_new();
  enable_spell_checking(context);
  EXPECT_TRUE(webkit_web_context_get_spell_checking_enabled(context));
  // The engine keeps the languages it has a dictionary for.
  const gchar* const* languages = webkit_web_context_get_spell_checking_languages(context);
  ASSERT_NE(languages, nullptr);
  std::vector<std::string> kept;
  for (const gchar* const* l = languages; *l; ++l) kept.emplace_back(*l);
  EXPECT_EQ(kept, std::vector<std::string>{"en_US"});
  g_object_unref(context);
}

}  // namespace
}  // namespace pellora::platform::gtk
