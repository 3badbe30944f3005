// The window contract that every backend keeps, in its own windows: the build rules, where a new
// window goes, the order of close, destroy and exit, the menu's dispatch, the window-state save
// and restore, the opener's address rule, a window's recovery when its web process ends, and the
// Edit items reaching the page.
// Written against platform/app.h alone (and the core's entry for a chosen menu item, which every
// backend's menu calls), compiled once per backend with that backend's contract_target.h file.
//
// One application per process: the suite is three runs, each a test that ctest starts in a
// process of its own. The first starts from no saved state and ends by closing its last window; the
// second starts from the window-state file the first left and ends with Quit. Two more, each of an
// identifier of its own, end a window's web process and use the Edit items.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "contract_target.h"
#include "platform/app.h"
#include "platform/core/core_app.h"
#include "platform/window_state/state_file.h"
#include "url/percent_encoding.h"

namespace pellora::platform {
namespace {

using window_state::WindowGeometry;
using Geometries = std::map<std::string, WindowGeometry>;

constexpr const char* IDENTIFIER = "com.pellora.window-contract";
constexpr double WIDTH = 400, HEIGHT = 300;  // the page area of the placed windows

// ---- a run: steps on the event loop, and what the application told ----------------------------

struct Step {
  std::string what;
  std::function<bool(App&)> ready;
  std::function<void(App&)> act;
};

struct RunState {
  std::filesystem::path state_file;
  std::vector<std::string> events;  // window and run events in order: "closer destroyed", "exit"
  std::vector<std::string> menu_ids;
  std::vector<Step> steps;
  std::size_t next = 0;
  int ticks = 0;
  std::string failed;
  std::thread ticker;  // started by the setup hook, once its windows exist
};

constexpr int TICK_MS = 50;
constexpr int STEP_TICKS = 30'000 / TICK_MS;  // how long one step may wait

// The run's steps, one after another: each acts once its condition holds. A thread posts a tick
// to the loop every TICK_MS, from any thread as post_task allows, until the loop takes no more.
void start_steps(App& app, RunState& run) {
  run.ticker = std::thread([&app, &run] {
    auto tick = [&run](App& a) {
      if (run.next >= run.steps.size()) return;
      Step& step = run.steps[run.next];
      if (!step.ready(a)) {
        if (++run.ticks < STEP_TICKS) return;
        run.failed = "timed out waiting until " + step.what;
        MenuItem quit;
        quit.predefined = PredefinedKind::Quit;
        core::choose_menu_item(a, "", quit);
        return;
      }
      run.ticks = 0;
      ++run.next;
      step.act(a);
    };
    while (post_task(app, tick)) std::this_thread::sleep_for(std::chrono::milliseconds(TICK_MS));
  });
}

const char* event_name(WindowEventKind kind) {
  switch (kind) {
    case WindowEventKind::CloseRequested:
      return "close-requested";
    case WindowEventKind::Destroyed:
      return "destroyed";
    case WindowEventKind::Other:
      break;
  }
  return nullptr;  // moves, focus and the like are no part of the order asked about
}

// A fresh builder that tracks every window and logs the events into the run.
std::unique_ptr<AppBuilder, void (*)(AppBuilder*)> contract_builder(RunState& run) {
  auto builder = make_builder();
  register_opener(*builder);
  register_window_state(*builder, {});
  register_window_event_handler(*builder, [&run](App&, const WindowEvent& event) {
    if (const char* name = event_name(event.kind)) run.events.push_back(event.label + " " + name);
  });
  return builder;
}

// The exit sequence saves the state between ExitRequested and Exit: the file is taken away at the
// first, and must be back by the second.
int run_loop(App& app, RunState& run) {
  const int status = run_event_loop(app, [&run](App&, RunEventKind kind) {
    if (kind == RunEventKind::Ready) {
      run.events.push_back("ready");
    } else if (kind == RunEventKind::ExitRequested) {
      std::filesystem::remove(run.state_file);
      run.events.push_back("exit-requested");
    } else if (kind == RunEventKind::Exit) {
      run.events.push_back(std::filesystem::exists(run.state_file) ? "exit, state saved"
                                                                   : "exit, no state saved");
    }
  });
  if (run.ticker.joinable()) run.ticker.join();
  return status;
}

Result<App*> build_app(std::unique_ptr<AppBuilder, void (*)(AppBuilder*)> builder,
                       const ShellConfig& config) {
  static bool built = false;
  if (built) return fail("one application per process: run each test in a process of its own");
  built = true;
  BuildInputs inputs;
  inputs.config = &config;
  inputs.version = "1.0.1";
  Result<BuildOutcome> outcome = build(std::move(builder), inputs);
  if (!outcome) return fail(outcome.error());
  // Another program of the same identifier, or no web runtime, would end the start here.
  if (const auto* ended = std::get_if<StartEnded>(&*outcome)) {
    return fail("the start ended at build with status " + std::to_string(ended->exit_status));
  }
  return std::get<App*>(*outcome);
}

ShellConfig contract_config() {
  ShellConfig config;
  config.identifier = IDENTIFIER;
  config.display_name = "Window contract";
  return config;
}

// What a window shows: nothing from a network, on any backend.
WindowBuilder window(const std::string& label, double width = WIDTH, double height = HEIGHT) {
  WindowBuilder builder;
  builder.entry.label = label;
  builder.entry.url.kind = WindowUrl::Kind::External;
  builder.entry.url.external = *url::parse("about:blank");
  builder.entry.width = width;
  builder.entry.height = height;
  return builder;
}

// The tracked windows' geometry as a save writes it now.
Geometries saved_now(App& app, const RunState& run) {
  Geometries found;
  if (!save_window_state(app)) return found;
  for (auto& [label, geometry] : window_state::read_window_state_file(run.state_file.string())) {
    found[label] = geometry;
  }
  return found;
}

bool holds_all(const Geometries& geometries, const std::vector<std::string>& labels) {
  for (const auto& label : labels) {
    if (!geometries.contains(label)) return false;
  }
  return true;
}

// "x,y widthxheight"
std::string place_text(double x, double y, double width, double height) {
  auto whole = [](double v) { return std::to_string(static_cast<long long>(v)); };
  return whole(x) + "," + whole(y) + " " + whole(width) + "x" + whole(height);
}
std::string place_of(const WindowGeometry& g) { return place_text(g.x, g.y, g.width, g.height); }

// ---- the menu -----------------------------------------------------------------------------------

MenuItem own_item(std::string id, bool enabled = true) {
  MenuItem item;
  item.id = std::move(id);
  item.label = "Own item";
  item.enabled = enabled;
  return item;
}
MenuItem predefined(PredefinedKind kind) {
  MenuItem item;
  item.predefined = kind;
  return item;
}
Menu contract_menu() {
  return Menu{
      {Submenu{"Contract",
               true,
               {own_item("contract-item"), own_item("disabled-item", false),
                predefined(PredefinedKind::CloseWindow), predefined(PredefinedKind::Quit)}}}};
}

// ---- where a new window goes --------------------------------------------------------------------

// Each case builds one window whose requests compete; the first that is set wins: the builder's
// position, then the entry's x and y, then the place the page's window.open asked for; centring
// only when none is set.
struct Placement {
  std::string label;
  std::optional<Point> builder;
  std::optional<double> entry_x, entry_y;
  std::optional<Point> page;
  Point expected;
};
const std::vector<Placement> PLACEMENTS = {
    {"builder-place", Point{300, 200}, 40, 50, Point{500, 400}, {300, 200}},
    {"entry-place", {}, 340, 260, Point{500, 400}, {340, 260}},
    // An entry with x but no y names no place.
    {"page-place", {}, 40, {}, Point{520, 380}, {520, 380}},
    {"page-place-y", {}, {}, 50, Point{560, 420}, {560, 420}},
};

WindowBuilder placed_window(const Placement& c) {
  WindowBuilder builder = window(c.label);
  builder.position = c.builder;
  builder.entry.x = c.entry_x;
  builder.entry.y = c.entry_y;
  builder.entry.center = true;
  if (c.page) builder.features = WindowFeatures{c.page, {}, {}, {}};
  return builder;
}

// Two centred windows of different sizes share their centre (the screen's), which the window
// system's own placement would not give them.
const std::vector<std::pair<std::string, Size>> CENTRED = {{"centred-small", {400, 300}},
                                                           {"centred-large", {640, 420}}};

// The page area each placed window was built with.
std::map<std::string, Size> built_sizes() {
  std::map<std::string, Size> sizes;
  for (const auto& c : PLACEMENTS) sizes[c.label] = {WIDTH, HEIGHT};
  for (const auto& [label, size] : CENTRED) sizes[label] = size;
  return sizes;
}

std::vector<std::string> placed_labels() {
  std::vector<std::string> labels;
  for (const auto& c : PLACEMENTS) labels.push_back(c.label);
  for (const auto& [label, size] : CENTRED) labels.push_back(label);
  return labels;
}

// Every placed window has its page area on screen. A menu set after a window exists grows the
// window around it, which a toolkit that hears its size back from the display system (X11) may
// take a moment to finish.
bool at_built_sizes(const Geometries& geometries) {
  for (const auto& [label, size] : built_sizes()) {
    auto it = geometries.find(label);
    if (it == geometries.end() || it->second.width != size.width ||
        it->second.height != size.height) {
      return false;
    }
  }
  return true;
}

// The second run asks for other places and sizes for every window the first left: the saved state
// wins over all of them.
WindowBuilder contested_window(const std::string& label) {
  WindowBuilder builder = window(label, 500, 380);
  builder.position = Point{720, 540};
  builder.entry.x = 60;
  builder.entry.y = 70;
  builder.entry.center = true;
  builder.features = WindowFeatures{Point{80, 90}, {}, {}, {}};
  return builder;
}

// ---- the opener ---------------------------------------------------------------------------------

// Addresses the opener refuses, each with its refusal: anything but https and mailto, refused
// before the system's handler could start whatever it runs for them. (The accepted ones would
// start the user's browser or mail client, which a test cannot see start without a handler of its
// own registered with each desktop; the address rule's unit tests hold them.)
const std::vector<std::pair<std::string, std::string>> REFUSED_ADDRESSES = {
    {"file:///etc/passwd", "only https and mailto addresses are opened, not file"},
    {"tel:+15551234", "only https and mailto addresses are opened, not tel"},
    {"http://example.org/", "only https and mailto addresses are opened, not http"},
    {"javascript:alert(1)", "only https and mailto addresses are opened, not javascript"},
    {"pellora://localhost/index.html", "only https and mailto addresses are opened, not pellora"},
    {"xterm", "not an address that can be opened: xterm"},
    {"", "no address to open"},
};

std::filesystem::path state_file_in(const std::filesystem::path& config_home) {
  return config_home / IDENTIFIER / std::string(window_state::WINDOW_STATE_FILE_NAME);
}

// ---- the first run ------------------------------------------------------------------------------

TEST(WindowContract, FirstRun) {
  const std::filesystem::path config_home = test::prepare_backend(IDENTIFIER);
  std::filesystem::remove_all(config_home / IDENTIFIER);  // no state left by an earlier run
  RunState run;
  run.state_file = state_file_in(config_home);
  const ShellConfig config = contract_config();

  std::vector<std::string> refusals;
  std::map<std::string, std::string> opener_answers;
  std::vector<bool> exists_after_build;
  auto builder = contract_builder(run);
  register_setup(*builder, [&](App& app) -> Status {
    if (Status built = build_window(app, window("anchor")); !built) return built;
    // Refused with a value; the application goes on.
    for (WindowBuilder refused : {window(""), window("anchor")}) {
      const Status status = build_window(app, std::move(refused));
      refusals.push_back(status ? "built" : status.error());
    }
    const Status closed = request_close(app, "nobody");
    refusals.push_back(closed ? "closed" : closed.error());
    for (const Placement& c : PLACEMENTS) {
      if (Status built = build_window(app, placed_window(c)); !built) return built;
    }
    for (const auto& [label, size] : CENTRED) {
      WindowBuilder centred = window(label, size.width, size.height);
      centred.entry.center = true;
      if (Status built = build_window(app, std::move(centred)); !built) return built;
    }
    for (const char* label : {"menu-closed", "closer"}) {
      if (Status built = build_window(app, window(label)); !built) return built;
    }
    // Never shown, and closed all the same when asked.
    WindowBuilder hidden = window("hidden");
    hidden.entry.visible = false;
    if (Status built = build_window(app, std::move(hidden)); !built) return built;
    for (const char* label : {"anchor", "menu-closed", "hidden", "", "nobody"}) {
      exists_after_build.push_back(window_exists(app, label));
    }
    for (const auto& [address, refusal] : REFUSED_ADDRESSES) {
      const Status opened = open_url(app, address);
      opener_answers[address] = opened ? "opened" : opened.error();
    }
    // Set once the windows exist (the second run sets it first): they keep their page areas.
    if (Status menu = set_app_menu(app, contract_menu()); !menu) return menu;
    start_steps(app, run);
    return ok();
  });
  Result<App*> built = build_app(std::move(builder), config);
  ASSERT_TRUE(built) << built.error();
  App& app = **built;
  ASSERT_EQ(app_config_dir(app), (config_home / IDENTIFIER).string());

  Geometries placed;
  std::vector<std::string> events_before_last;
  std::vector<std::string> still_open;
  const std::vector<std::string> remaining = [] {
    std::vector<std::string> labels{"anchor"};
    for (auto& label : placed_labels()) labels.push_back(label);
    return labels;
  }();
  run.steps = {
      {"a save holds every placed window at the page area it was built with",
       [&](App& a) {
         placed = saved_now(a, run);
         return at_built_sizes(placed);
       },
       [&](App& a) {
         // Own items reach the handlers, a disabled one nothing; CloseWindow closes its window.
         // Every handler hears of the item, in the order they were registered.
         for (const char* handler : {"first", "second"}) {
           on_menu_event(a, [&run, handler](App&, const std::string& id) {
             run.menu_ids.push_back(std::string(handler) + " " + id);
           });
         }
         core::choose_menu_item(a, "anchor", own_item("contract-item"));
         core::choose_menu_item(a, "anchor", own_item("disabled-item", false));
         core::choose_menu_item(a, "menu-closed", predefined(PredefinedKind::CloseWindow));
       }},
      {"the menu's CloseWindow has closed its window",
       [](App& a) { return !window_exists(a, "menu-closed"); },
       [](App& a) {
         // Asked twice before the first close is done: one close.
         (void)request_close(a, "closer");
         (void)request_close(a, "closer");
         (void)request_close(a, "hidden");
       }},
      {"the closed windows are gone",
       [](App& a) { return !window_exists(a, "closer") && !window_exists(a, "hidden"); },
       [&](App& a) {
         events_before_last = run.events;
         for (const auto& label : remaining) {
           if (window_exists(a, label)) still_open.push_back(label);
         }
         for (const auto& label : remaining) (void)request_close(a, label);
       }},
  };
  const int status = run_loop(app, run);

  EXPECT_EQ(run.failed, "");  // what the run saw up to then follows
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(post_task(app, [](App&) {}));

  EXPECT_EQ(refusals, (std::vector<std::string>{"a window needs a label",
                                                "a window with the label \"anchor\" already exists",
                                                "no window labelled \"nobody\""}));
  EXPECT_EQ(exists_after_build, (std::vector<bool>{true, true, true, false, false}));
  for (const auto& [address, refusal] : REFUSED_ADDRESSES) {
    EXPECT_EQ(opener_answers[address], refusal) << address;
  }
  EXPECT_EQ(run.menu_ids,
            (std::vector<std::string>{"first contract-item", "second contract-item"}));

  // Closing windows that are not the last ends nothing; the last one's end runs the exit sequence.
  EXPECT_EQ(still_open, remaining);
  EXPECT_EQ(events_before_last, (std::vector<std::string>{
                                    "ready", "menu-closed close-requested", "menu-closed destroyed",
                                    "closer close-requested", "closer destroyed",
                                    "hidden close-requested", "hidden destroyed"}));
  std::vector<std::string> expected = events_before_last;
  for (const auto& label : remaining) {
    expected.push_back(label + " close-requested");
    expected.push_back(label + " destroyed");
  }
  expected.push_back("exit-requested");
  expected.push_back("exit, state saved");
  EXPECT_EQ(run.events, expected);

  // Where each window went, and its page area, as the save wrote them.
  for (const Placement& c : PLACEMENTS) {
    EXPECT_EQ(place_of(placed[c.label]), place_text(c.expected.x, c.expected.y, WIDTH, HEIGHT))
        << c.label;
  }
  for (const auto& [label, size] : CENTRED) {
    const WindowGeometry& g = placed[label];
    EXPECT_EQ(place_of(g), place_text(g.x, g.y, size.width, size.height)) << label;
  }
  const WindowGeometry& small = placed[CENTRED[0].first];
  const WindowGeometry& large = placed[CENTRED[1].first];
  EXPECT_NEAR(small.x + small.width / 2.0, large.x + large.width / 2.0, 1.0)
      << place_of(small) << " / " << place_of(large);
  EXPECT_NEAR(small.y + small.height / 2.0, large.y + large.height / 2.0, 1.0)
      << place_of(small) << " / " << place_of(large);
}

// ---- the second run -----------------------------------------------------------------------------

TEST(WindowContract, SecondRun) {
  const std::filesystem::path config_home = test::prepare_backend(IDENTIFIER);
  RunState run;
  run.state_file = state_file_in(config_home);
  Geometries left;  // what the first run saved
  for (auto& [label, geometry] : window_state::read_window_state_file(run.state_file.string())) {
    left[label] = geometry;
  }
  ASSERT_TRUE(holds_all(left, placed_labels())) << "the first run left no state for its windows";
  // Saved as hidden: a window whose configuration shows it opens all the same, and a save made
  // while it is on screen says so (which also tells a capture of this run from the file's entry).
  window_state::WindowStates hidden;
  for (auto [label, geometry] : left) {
    geometry.visible = false;
    hidden.emplace_back(label, geometry);
  }
  ASSERT_TRUE(window_state::write_window_state_file(run.state_file.string(), hidden));
  const ShellConfig config = contract_config();

  auto builder = contract_builder(run);
  register_setup(*builder, [&](App& app) -> Status {
    if (Status menu = set_app_menu(app, contract_menu()); !menu) return menu;
    for (const auto& label : placed_labels()) {
      if (Status built = build_window(app, contested_window(label)); !built) return built;
    }
    // A window the first run never saw goes where it asks.
    WindowBuilder fresh = window("fresh");
    fresh.position = Point{100, 110};
    if (Status built = build_window(app, std::move(fresh)); !built) return built;
    start_steps(app, run);
    return ok();
  });
  Result<App*> built = build_app(std::move(builder), config);
  ASSERT_TRUE(built) << built.error();
  App& app = **built;

  Geometries restored;
  run.steps = {
      {"a save holds the new window", [&](App& a) { return saved_now(a, run).contains("fresh"); },
       [&](App& a) {
         restored = saved_now(a, run);
         core::choose_menu_item(a, "builder-place", predefined(PredefinedKind::Quit));
       }},
  };
  const int status = run_loop(app, run);

  ASSERT_EQ(run.failed, "");
  EXPECT_EQ(status, 0);
  // Quit runs the exit sequence with the windows still open: none is destroyed first.
  EXPECT_EQ(run.events, (std::vector<std::string>{"ready", "exit-requested", "exit, state saved"}));
  EXPECT_FALSE(post_task(app, [](App&) {}));
  for (const auto& label : placed_labels()) {
    ASSERT_TRUE(restored.contains(label)) << label;
    EXPECT_EQ(place_of(restored[label]), place_of(left[label])) << label;
    EXPECT_TRUE(restored[label].visible) << label;
  }
  ASSERT_TRUE(restored.contains("fresh"));
  EXPECT_EQ(place_of(restored["fresh"]), place_text(100, 110, WIDTH, HEIGHT));
}

// ---- a web process that ends ------------------------------------------------------------------

// A window whose page's process ends loads its address again, whichever window it is; the others
// go on as they were. Each window's navigation handler tells what it was asked to load.
TEST(WindowContract, WebProcessEnd) {
  if (!test::runs_web_processes()) {
    GTEST_SKIP() << "this toolkit runs no page in a process of its own";
  }
  const char* identifier = "com.pellora.window-contract.web-process";
  const std::filesystem::path config_home = test::prepare_backend(identifier);
  std::filesystem::remove_all(config_home / identifier);
  RunState run;
  ShellConfig config = contract_config();
  config.identifier = identifier;

  std::map<std::string, std::vector<std::string>> asked;  // label: the addresses, in order
  auto recording = [&asked](const std::string& label) {
    WindowBuilder builder = window(label);
    builder.entry.title = label;
    builder.on_navigation = [&asked, label](const url::Url& target) {
      asked[label].push_back(target.href());
      return true;
    };
    return builder;
  };
  auto builder = make_builder();
  register_setup(*builder, [&](App& app) -> Status {
    if (Status built = build_window(app, recording("first")); !built) return built;
    start_steps(app, run);
    return ok();
  });
  Result<App*> built = build_app(std::move(builder), config);
  ASSERT_TRUE(built) << built.error();
  App& app = **built;

  bool ended = false;
  std::map<std::string, std::vector<std::string>> before_end;
  int settle = 0;
  auto quit = [](App& a) { core::choose_menu_item(a, "first", predefined(PredefinedKind::Quit)); };
  run.steps = {
      // The second window is built once the first has its page, so its process is the youngest.
      {"the first window has asked for its address", [&](App&) { return asked.contains("first"); },
       [&](App& a) { (void)build_window(a, recording("second")); }},
      {"the second window has asked for its address",
       [&](App&) { return asked.contains("second"); },
       [&](App& a) {
         before_end = asked;
         ended = test::end_web_process(a, "second");
         if (!ended) quit(a);
       }},
      {"the second window has asked for its address again",
       [&](App&) { return asked["second"].size() > before_end["second"].size(); }, [](App&) {}},
      // Long enough for a reload of the first window, had its process gone too, to ask.
      {"a second has passed", [&](App&) { return ++settle > 1000 / TICK_MS; }, quit},
  };
  const int status = run_loop(app, run);

  EXPECT_EQ(run.failed, "");
  EXPECT_TRUE(ended) << "the second window's web process was not found";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(before_end["second"], std::vector<std::string>{"about:blank"});
  EXPECT_EQ(asked["second"], (std::vector<std::string>{"about:blank", "about:blank"}));
  EXPECT_EQ(asked["first"], before_end["first"]);
}

// ---- the Edit items
// ------------------------------------------------------------------------------

// A page with one text field, focused, holding "contract", that notes each edit reaching it: a
// selection of the whole text, a copy, and the input kinds of a cut, a paste, an undo and a redo.
// Asked, it reports the question's number, its notes and the field's text by going to
// REPORT_ADDRESS, which its window refuses to load.
constexpr std::string_view REPORT_ADDRESS = "https://edits.invalid/";
constexpr std::string_view EDIT_PAGE_HTML = R"(<!doctype html><meta charset="utf-8">
<input id="field" value="contract">
<script>
const field = document.getElementById('field');
const notes = [];
const kinds = {deleteByCut: 'cut', insertFromPaste: 'paste', historyUndo: 'undo',
               historyRedo: 'redo'};
field.addEventListener('beforeinput', event => {
  if (kinds[event.inputType]) notes.push(kinds[event.inputType]);
});
field.addEventListener('copy', () => notes.push('copy'));
const selected = () => {
  const all = field.value.length > 0 && field.selectionStart === 0 &&
              field.selectionEnd === field.value.length;
  if (all && notes[notes.length - 1] !== 'select-all') notes.push('select-all');
};
document.addEventListener('selectionchange', selected);
field.addEventListener('select', selected);
field.focus();
field.setSelectionRange(field.value.length, field.value.length);
window.reportEdits = asked => {
  location.href = 'REPORT' + encodeURIComponent(asked + '|' + notes.join(' ') + '|' + field.value);
};
</script>)";

// The page as a data address, encoded as a URI component.
std::string edit_page_address() {
  std::string html(EDIT_PAGE_HTML);
  html.replace(html.find("REPORT"), 6, REPORT_ADDRESS);
  std::string address = "data:text/html;charset=utf-8,";
  url::append_encoded<url::COMPONENT_SET>(address, html);
  return address;
}

// The items in the order chosen, and what the page's notes call each. The order leaves no whole
// selection behind a cut, paste, undo or redo, so the page notes a selection only where one was
// asked for; the field ends holding its text again.
const std::vector<std::pair<PredefinedKind, std::string>> EDITS = {
    {PredefinedKind::SelectAll, "select-all"},
    {PredefinedKind::Copy, "copy"},
    {PredefinedKind::Cut, "cut"},
    {PredefinedKind::Paste, "paste"},
    {PredefinedKind::Undo, "undo"},
    {PredefinedKind::Redo, "redo"},
};

// The Edit menu's items act in the page of the window whose menu was used, as they would on the
// focused field there: each reaches the page, in the order chosen.
TEST(WindowContract, EditItems) {
  const char* identifier = "com.pellora.window-contract.edit";
  const std::filesystem::path config_home = test::prepare_backend(identifier);
  std::filesystem::remove_all(config_home / identifier);
  RunState run;
  ShellConfig config = contract_config();
  config.identifier = identifier;

  // What the page answered, decoded, by the question's number: "notes|text".
  std::map<int, std::string> reports;
  WindowBuilder edit = window("edit");
  edit.entry.title = "edit";
  edit.entry.url.external = *url::parse(edit_page_address());
  edit.on_navigation = [&reports](const url::Url& target) {
    const std::string address = target.href();
    if (!address.starts_with(REPORT_ADDRESS)) return true;
    const std::string report =
        url::percent_decode(std::string_view(address).substr(REPORT_ADDRESS.size()));
    const auto bar = report.find('|');
    if (bar != std::string::npos)
      reports[std::stoi(report.substr(0, bar))] = report.substr(bar + 1);
    return false;
  };
  auto builder = make_builder();
  register_setup(*builder, [&](App& app) -> Status {
    if (Status built = build_window(app, std::move(edit)); !built) return built;
    start_steps(app, run);
    return ok();
  });
  Result<App*> built = build_app(std::move(builder), config);
  ASSERT_TRUE(built) << built.error();
  App& app = **built;

  // Where the page itself tells, it is asked at each look until it answers that question (an
  // answer to an earlier one may still be on its way).
  auto page_told = [&](App& a, int question) {
    if (reports.contains(question)) return true;
    (void)eval_script(a, "edit",
                      "window.reportEdits && window.reportEdits(" + std::to_string(question) + ")");
    return false;
  };
  const bool page_tells = !test::toolkit_edits(app, "edit").has_value();
  run.steps.push_back({"the edit window's page can take edits",
                       [&](App& a) {
                         return page_tells ? page_told(a, 1)
                                           : test::toolkit_edits(a, "edit")->page_ready;
                       },
                       [](App&) {}});
  for (const auto& [kind, name] : EDITS) {
    run.steps.push_back(
        {"the menu's " + name + " is chosen", [](App&) { return true; },
         [kind = kind](App& a) { core::choose_menu_item(a, "edit", predefined(kind)); }});
  }
  std::vector<PredefinedKind> reached;
  run.steps.push_back(
      {"the page tells what reached it",
       [&](App& a) {
         if (page_tells) return page_told(a, 2);
         reached = test::toolkit_edits(a, "edit")->reached;
         return reached.size() >= EDITS.size();
       },
       [](App& a) { core::choose_menu_item(a, "edit", predefined(PredefinedKind::Quit)); }});
  const int status = run_loop(app, run);

  EXPECT_EQ(run.failed, "");
  EXPECT_EQ(status, 0);
  std::vector<std::string> names;
  for (const auto& [kind, name] : EDITS) names.push_back(name);
  if (page_tells) {
    EXPECT_EQ(reports[1], "|contract");  // nothing reached the page before the items
    std::string expected;
    for (const auto& name : names) expected += (expected.empty() ? "" : " ") + name;
    EXPECT_EQ(reports[2], expected + "|contract");
  } else {
    std::vector<std::string> reached_names;
    for (PredefinedKind kind : reached) {
      for (const auto& [edit_kind, name] : EDITS) {
        if (edit_kind == kind) reached_names.push_back(name);
      }
    }
    EXPECT_EQ(reached_names, names);
  }
}

}  // namespace
}  // namespace pellora::platform
