#pragma once
// What the window-contract suite needs of the backend it runs against, given by one small file per
// backend: the test process made ready for it (the web runtime, folders of its own) and where the
// backend keeps per-user configuration, a way to end a window's web process, and who tells which
// Edit items reached a page.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/menu.h"

namespace pellora::platform {
struct App;
}

namespace pellora::test {

// Called once, before anything else in the test process, with the identifier of the application
// the suite builds (for a backend that is told its configuration folder rather than finding it).
// Returns the folder that the backend joins with the identifier to make the application's
// configuration folder.
std::filesystem::path prepare_backend(std::string_view identifier);

// Whether the toolkit runs each window's page in a process of its own (the in-memory one does not).
bool runs_web_processes();

// Ends the process that runs the labelled window's page the way a crash ends it, not the way the
// program ends one itself; false when no such process was found. The window asked about is the one
// built last.
bool end_web_process(platform::App& app, std::string_view label);

// The Edit items, each acting on the page's focused field.
inline constexpr platform::PredefinedKind EDIT_KINDS[] = {
    platform::PredefinedKind::Undo,  platform::PredefinedKind::Redo,
    platform::PredefinedKind::Cut,   platform::PredefinedKind::Copy,
    platform::PredefinedKind::Paste, platform::PredefinedKind::SelectAll};

// What a toolkit that runs no page script of ours records of the Edit items it passed to a page.
struct ToolkitEdits {
  bool page_ready = false;                        // the window's page exists and can take them
  std::vector<platform::PredefinedKind> reached;  // in order
};

// For the labelled window, where the toolkit itself keeps that record; std::nullopt where the page
// runs the suite's script, which then asks the page what reached it.
std::optional<ToolkitEdits> toolkit_edits(platform::App& app, std::string_view label);

}  // namespace pellora::test
