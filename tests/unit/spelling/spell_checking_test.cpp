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

// The dictionaries load at the user's first input in a view, not with the first page.
TEST(SpellChecking, ComesOnAtTheFirstInputNotWithTheFirstLoad) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  for (const GdkEventType kind : {GDK_BUTTON_PRESS, GDK_KEY_PRESS}) {
    SCOPED_TRACE(kind == GDK_BUTTON_PRESS ? "click" : "key press");
    WebKitWebContext* context = webkit_web_context_new();
    WebKitWebView* view = WEBKIT_WEB_VIEW(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)));
    // The engine's checker is one for the whole process: start from off.
    webkit_web_context_set_spell_checking_enabled(context, FALSE);
    enable_spell_checking_on_first_input(view);

    bool finished = false;
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &finished);
    webkit_web_view_load_html(view, "<textarea>teh</textarea>", "about:blank");
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!finished && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    ASSERT_TRUE(finished) << "the page never finished loading";
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(webkit_web_context_get_spell_checking_enabled(context));

    // The handler sees the input first and lets it through: a later handler (standing in for the
    // page) still gets it, and ends the emission before the engine's own handler.
    const char* signal = kind == GDK_BUTTON_PRESS ? "button-press-event" : "key-press-event";
    bool passed_on = false;
    g_signal_connect(view, signal, G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer seen) {
                       *static_cast<bool*>(seen) = true;
                       return TRUE;
                     }),
                     &passed_on);
    GdkEvent* event = gdk_event_new(kind);
    gboolean handled = FALSE;
    g_signal_emit_by_name(view, signal, event, &handled);
    gdk_event_free(event);
    EXPECT_TRUE(passed_on);
    EXPECT_TRUE(webkit_web_context_get_spell_checking_enabled(context));
    g_object_unref(view);
    g_object_unref(context);
  }
}

}  // namespace
}  // namespace pellora::platform::gtk
