#include "platform/menu.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace pellora::platform {

const char* default_label(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::About:
      return "&About";
    case PredefinedKind::Separator:
      return "";
    case PredefinedKind::Hide:
      return "&Hide";
    case PredefinedKind::HideOthers:
      return "Hide Others";
    case PredefinedKind::ShowAll:
      return "Show All";
    case PredefinedKind::Quit:
      return "&Exit";
    case PredefinedKind::Undo:
      return "Undo";
    case PredefinedKind::Redo:
      return "Redo";
    case PredefinedKind::Cut:
      return "Cu&t";
    case PredefinedKind::Copy:
      return "&Copy";
    case PredefinedKind::Paste:
      return "&Paste";
    case PredefinedKind::SelectAll:
      return "Select &All";
    case PredefinedKind::Fullscreen:
      return "Toggle Full Screen";
    case PredefinedKind::Minimize:
      return "&Minimize";
    case PredefinedKind::Maximize:
      return "Ma&ximize";
    case PredefinedKind::CloseWindow:
      return "Close";
  }
  return "";
}

std::optional<PredefinedShortcut> predefined_shortcut(PredefinedKind kind) {
  auto shortcut = [](const char* key, bool primary, bool shift, bool bound) {
    PredefinedShortcut s;
    s.accelerator.primary = primary;
    s.accelerator.shift = shift;
    s.accelerator.key = key;
    s.bound = bound;
    return std::optional<PredefinedShortcut>(s);
  };
  switch (kind) {
    case PredefinedKind::Quit:
      return shortcut("Q", true, false, true);
    case PredefinedKind::Fullscreen:
      return shortcut("F11", false, false, true);
    case PredefinedKind::Undo:
      return shortcut("Z", true, false, false);
    case PredefinedKind::Redo:
      return shortcut("Z", true, true, false);
    case PredefinedKind::Cut:
      return shortcut("X", true, false, false);
    case PredefinedKind::Copy:
      return shortcut("C", true, false, false);
    case PredefinedKind::Paste:
      return shortcut("V", true, false, false);
    case PredefinedKind::SelectAll:
      return shortcut("A", true, false, false);
    default:
      return std::nullopt;
  }
}

std::vector<bool> shown_items(const std::vector<MenuItem>& items) {
  auto hidden_kind = [](const MenuItem& item) {
    return item.predefined == PredefinedKind::Hide ||
           item.predefined == PredefinedKind::HideOthers ||
           item.predefined == PredefinedKind::ShowAll;
  };
  auto separator = [](const MenuItem& item) {
    return item.predefined == PredefinedKind::Separator;
  };
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<bool> shown(items.size(), false);
  std::size_t pending_separator = kNone;  // shown only when an item follows it
  bool any_shown = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (hidden_kind(items[i])) continue;
    if (separator(items[i])) {
      if (any_shown && pending_separator == kNone) pending_separator = i;
      continue;
    }
    if (pending_separator != kNone) shown[pending_separator] = true;
    pending_separator = kNone;
    shown[i] = true;
    any_shown = true;
  }
  return shown;
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Sets the modifier that `word` names; false when it names none or repeats one.
bool apply_modifier(std::string_view word, Accelerator& acc) {
  bool* flag = nullptr;
  for (std::string_view name : {"CmdOrCtrl", "CommandOrControl", "Ctrl", "Control"})
    if (equals_ignoring_case(word, name)) flag = &acc.primary;
  if (equals_ignoring_case(word, "Shift")) flag = &acc.shift;
  for (std::string_view name : {"Alt", "Option"})
    if (equals_ignoring_case(word, name)) flag = &acc.alt;
  for (std::string_view name : {"Super", "Cmd", "Command", "Meta"})
    if (equals_ignoring_case(word, name)) flag = &acc.super;
  if (flag == nullptr || *flag) return false;
  *flag = true;
  return true;
}

// Named keys in their canonical spelling; the first spelling of each pair is accepted too.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> NAMED_KEYS = {{
    {"Space", "Space"},         {"Tab", "Tab"},        {"Enter", "Enter"},
    {"Return", "Enter"},        {"Escape", "Escape"},  {"Esc", "Escape"},
    {"Backspace", "Backspace"}, {"Delete", "Delete"},  {"Insert", "Insert"},
    {"Home", "Home"},           {"End", "End"},        {"PageUp", "PageUp"},
    {"PageDown", "PageDown"},   {"Up", "Up"},          {"Down", "Down"},
    {"Left", "Left"},           {"Right", "Right"},    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},      {"ArrowLeft", "Left"}, {"ArrowRight", "Right"},
    {"Plus", "Plus"},
}};

// The canonical key text ("H", "7", "F11", "PageUp", ","), or empty when `word` names no key.
std::string canonical_key(std::string_view word) {
  if (word.size() == 1) {
    const auto c = static_cast<unsigned char>(word[0]);
    if (std::isalpha(c)) return std::string(1, static_cast<char>(std::toupper(c)));
    if (std::isdigit(c)) return std::string(word);
    constexpr std::string_view punctuation = ",.-=;/`[]\\'";
    if (punctuation.find(word[0]) != std::string_view::npos) return std::string(word);
    return {};
  }
  if ((word[0] == 'F' || word[0] == 'f') && word.size() <= 3) {
    int n = 0;
    for (char c : word.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return {};
      n = n * 10 + (c - '0');
    }
    // Appended rather than "F" + ...: GCC 12 warns of a false overlap in that form at -O3.
    if (word[1] != '0' && n >= 1 && n <= 24) return std::string("F").append(std::to_string(n));
    return {};
  }
  for (const auto& [name, canonical] : NAMED_KEYS)
    if (equals_ignoring_case(word, name)) return std::string(canonical);
  return {};
}

}  // namespace

std::optional<Accelerator> parse_accelerator(const std::string& text) {
  Accelerator acc;
  std::string_view rest = text;
  // Every part but the last is a modifier; the last is the one key.
  while (true) {
    const std::size_t plus = rest.find('+');
    if (plus == std::string_view::npos) break;
    if (!apply_modifier(trim(rest.substr(0, plus)), acc)) return std::nullopt;
    rest.remove_prefix(plus + 1);
  }
  acc.key = canonical_key(trim(rest));
  if (acc.key.empty()) return std::nullopt;
  return acc;
}

}  // namespace pellora::platform
