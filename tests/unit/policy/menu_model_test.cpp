#include "shell/menu_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellora::shell {
namespace {

using platform::Accelerator;
using platform::MenuItem;
using platform::PredefinedKind;
using platform::Submenu;

std::string shortcut(const Accelerator& a) {
  return std::string(a.primary ? "Ctrl+" : "") + (a.shift ? "Shift+" : "") + (a.alt ? "Alt+" : "") +
         (a.super ? "Super+" : "") + a.key;
}

// An item as one line of text: "predefined <default label>" or "<id> <label> <shortcut>".
std::string describe(const MenuItem& item) {
  if (item.predefined) {
    EXPECT_TRUE(item.label.empty()) << "predefined items carry the facility's label";
    EXPECT_FALSE(item.accelerator.has_value());
    return std::string("predefined ") + platform::default_label(*item.predefined);
  }
  std::string text = item.id + " " + item.label;
  if (item.accelerator) text += " " + shortcut(*item.accelerator);
  return text;
}

std::vector<std::string> describe(const Submenu& submenu) {
  EXPECT_TRUE(submenu.enabled);
  std::vector<std::string> items;
  for (const MenuItem& item : submenu.items) {
    EXPECT_TRUE(item.enabled);
    items.push_back(describe(item));
  }
  return items;
}

using Lines = std::vector<std::string>;

TEST(AppMenu, FourSubmenusWithHomeAndReloadForTheRemoteApplication) {
  const platform::Menu menu = app_menu("Pellora", true);
  ASSERT_EQ(menu.submenus.size(), 4u);
  EXPECT_EQ(menu.submenus[0].label, "Pellora");
  EXPECT_EQ(describe(menu.submenus[0]),
            (Lines{"predefined &About", "predefined ", "predefined &Hide", "predefined Hide Others",
                   "predefined Show All", "predefined ", "predefined &Exit"}));
  EXPECT_EQ(menu.submenus[1].label, "Edit");
  EXPECT_EQ(describe(menu.submenus[1]),
            (Lines{"predefined Undo", "predefined Redo", "predefined ", "predefined Cu&t",
                   "predefined &Copy", "predefined &Paste", "predefined Select &All"}));
  EXPECT_EQ(menu.submenus[2].label, "View");
  EXPECT_EQ(describe(menu.submenus[2]), (Lines{"home Home Ctrl+Shift+H", "reload Reload Ctrl+R",
                                               "predefined ", "predefined Toggle Full Screen"}));
  EXPECT_EQ(menu.submenus[3].label, "Window");
  EXPECT_EQ(describe(menu.submenus[3]), (Lines{"predefined &Minimize", "predefined Ma&ximize",
                                               "predefined ", "predefined Close"}));
  // The separators are the facility's separator kind.
  EXPECT_EQ(menu.submenus[0].items[1].predefined, PredefinedKind::Separator);
  EXPECT_EQ(menu.submenus[2].items[2].predefined, PredefinedKind::Separator);
}

TEST(AppMenu, ViewHoldsOnlyFullScreenWithoutAppUrl) {
  const platform::Menu menu = app_menu("Pellora", false);
  ASSERT_EQ(menu.submenus.size(), 4u);
  EXPECT_EQ(menu.submenus[2].label, "View");
  EXPECT_EQ(describe(menu.submenus[2]), (Lines{"predefined Toggle Full Screen"}));
  for (const Submenu& s : menu.submenus)
    for (const MenuItem& item : s.items) EXPECT_FALSE(item.accelerator.has_value()) << item.id;
}

// The application submenu as the menu bars show it: About, a separator, Quit; the kinds that
// hide applications are left out with the separator they leave standing beside another.
TEST(ShownItems, HidingKindsAndTheirSeparatorsAreLeftOut) {
  using platform::PredefinedKind;
  auto item = [](PredefinedKind kind) {
    platform::MenuItem made;
    made.predefined = kind;
    return made;
  };
  const auto app_submenu = app_menu("Pellora", true).submenus.front().items;
  const std::vector<bool> shown = platform::shown_items(app_submenu);
  std::vector<PredefinedKind> kinds;
  for (std::size_t i = 0; i < app_submenu.size(); ++i) {
    if (shown[i]) kinds.push_back(*app_submenu[i].predefined);
  }
  EXPECT_EQ(kinds, (std::vector<PredefinedKind>{PredefinedKind::About, PredefinedKind::Separator,
                                                PredefinedKind::Quit}));
  // No separator first, last or beside another; every other item stays.
  const std::vector<platform::MenuItem> edges = {
      item(PredefinedKind::Separator), item(PredefinedKind::Copy),
      item(PredefinedKind::Separator), item(PredefinedKind::Hide),
      item(PredefinedKind::Separator), item(PredefinedKind::Paste),
      item(PredefinedKind::Separator)};
  EXPECT_EQ(platform::shown_items(edges),
            (std::vector<bool>{false, true, true, false, false, true, false}));
  EXPECT_EQ(platform::shown_items({item(PredefinedKind::ShowAll)}), std::vector<bool>{false});
}

TEST(OwnMenuItem, UnparsableShortcutLeavesTheItemWithoutOne) {
  const MenuItem item = own_menu_item("home", "Home", "CmdOrCtrl+Shift+");
  EXPECT_EQ(item.id, "home");
  EXPECT_EQ(item.label, "Home");
  EXPECT_FALSE(item.accelerator.has_value());
  EXPECT_TRUE(item.enabled);
}

TEST(MenuAction, OnlyTheOwnIdsAct) {
  EXPECT_EQ(menu_action("home"), MenuAction::Home);
  EXPECT_EQ(menu_action("reload"), MenuAction::Reload);
  for (const char* other : {"", "Home", "RELOAD", "home ", "about", "quit", "fullscreen"})
    EXPECT_EQ(menu_action(other), MenuAction::None) << other;
}

TEST(ParseAccelerator, ModifiersAndOneKey) {
  struct Case {
    const char* text;
    bool parses;
    const char* described;  // as describe() writes it
  };
  const Case cases[] = {
      {"CmdOrCtrl+Shift+H", true, "Ctrl+Shift+H"},
      {"CmdOrCtrl+R", true, "Ctrl+R"},
      {"CommandOrControl+r", true, "Ctrl+R"},
      {"ctrl+alt+Delete", true, "Ctrl+Alt+Delete"},
      {"Super+Space", true, "Super+Space"},
      {"Shift+F11", true, "Shift+F11"},
      {"F24", true, "F24"},
      {"Alt+7", true, "Alt+7"},
      {"CmdOrCtrl+Plus", true, "Ctrl+Plus"},
      {"CmdOrCtrl+,", true, "Ctrl+,"},
      {"Ctrl + Shift + h", true, "Ctrl+Shift+H"},
      {"", false, ""},
      {"CmdOrCtrl+", false, ""},
      {"CmdOrCtrl", false, ""},
      {"Shift+Shift+H", false, ""},
      {"H+Shift", false, ""},
      {"Hyper+H", false, ""},
      {"CmdOrCtrl+HH", false, ""},
      {"F0", false, ""},
      {"F25", false, ""},
      {"F01", false, ""},
      {"CmdOrCtrl++", false, ""},
  };
  for (const Case& c : cases) {
    const std::optional<Accelerator> acc = platform::parse_accelerator(c.text);
    ASSERT_EQ(acc.has_value(), c.parses) << '"' << c.text << '"';
    if (!acc) continue;
    EXPECT_EQ(shortcut(*acc), c.described) << c.text;
  }
}

}  // namespace
}  // namespace pellora::shell
