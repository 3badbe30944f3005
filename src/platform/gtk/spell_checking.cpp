// Spell checking in the page's text fields, in the languages of the user's locale. The engine
// checks with the system's dictionaries (Debian's hunspell packages); a language without one is
// skipped by the engine.
//
// Loading a dictionary takes the main thread tens of milliseconds and keeps some 5 MB for the life
// of the process, so a context turns spelling on only at the user's first click or key press in one
// of its views, before the page sees that input: until then nobody writes in the page, and a start
// that is only read pays for no dictionary.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {

std::vector<std::string> spelling_languages(const char* const* language_names) {
  // GLib lists the locale's names from the most to the least specific ("de_AT.UTF-8", "de_AT",
  // "de.UTF-8", "de", "C"); dictionaries are named "de_AT" or "de".
  std::vector<std::string> languages;
  for (const char* const* name = language_names; name && *name; ++name) {
    const std::string text = *name;
    if (text.empty() || text == "C" || text == "POSIX" || text.rfind("C.", 0) == 0) continue;
    if (text.find_first_of(".@") != std::string::npos) continue;
    if (std::find(languages.begin(), languages.end(), text) == languages.end()) {
      languages.push_back(text);
    }
  }
  // The "C" locale names no language; English is the dictionary every install carries.
  if (languages.empty()) languages.push_back("en_US");
  return languages;
}

void enable_spell_checking(WebKitWebContext* context) {
  const std::vector<std::string> languages = spelling_languages(g_get_language_names());
  std::vector<const gchar*> names;
  for (const std::string& language : languages) names.push_back(language.c_str());
  names.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, names.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

namespace {
// Marks the one-shot handlers, so that they can take themselves off the view.
char first_input_tag;

gboolean on_first_input(GtkWidget* self, GdkEvent*, gpointer) {
  g_signal_handlers_disconnect_by_data(self, &first_input_tag);
  WebKitWebContext* context = webkit_web_view_get_context(WEBKIT_WEB_VIEW(self));
  if (!webkit_web_context_get_spell_checking_enabled(context)) enable_spell_checking(context);
  return FALSE;  // the page gets the input as ever
}
}  // namespace

void enable_spell_checking_on_first_input(WebKitWebView* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_first_input), &first_input_tag);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_first_input), &first_input_tag);
}

}  // namespace pellora::platform::gtk
