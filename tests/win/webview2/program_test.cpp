// The release program against the simulated runtime: its main window's web view, the settings it
// gets, its start address, and the shell's decisions on the events a page raises (navigations,
// permissions, a sign-in pop-up, the local content scheme, a renderer failure), read back from
// the simulated runtime's log; then the script bridge with the edition whose main window shows
// local content. Usage:
//   webview2_program_test <program> <local-bridge edition program> <handler recorder>
#include <shlobj.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "runtime_fixture.h"

namespace {

using pellora::base::to_utf8;
using pellora::base::to_wide;
using pellora::test::Checks;
using pellora::test::RuntimeFixture;
using pellora::test::Scope;

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

struct Program {
  RuntimeFixture& fixture;
  PROCESS_INFORMATION process{};

  // Waits for a log line starting with `prefix`, counting from line `from`; returns it or "".
  std::string wait_for(const std::string& prefix, std::size_t from = 0,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::string found;
    pellora::test::pump_until(
        [&] {
          auto lines = fixture.log_lines();
          for (std::size_t i = from; i < lines.size(); ++i) {
            if (starts_with(lines[i], prefix)) {
              found = lines[i];
              return true;
            }
          }
          return false;
        },
        timeout);
    return found;
  }
  bool start(const std::string& path) {
    // The program's output, and that of whatever it starts (the mail client for a mailto
    // address), goes nowhere: an inherited pipe kept open by such a process would hold the test.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nowhere =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nowhere;
    std::wstring command = L"\"" + to_wide(path) + L"\"";
    bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process);
    CloseHandle(nowhere);
    if (started) return true;
    std::printf("cannot start %s\n", path.c_str());
    return false;
  }
  // Waits for the program to end by itself; its exit status, or -1 when it did not end.
  long wait_exit(DWORD timeout_ms = 20000) {
    DWORD status = 0;
    if (WaitForSingleObject(process.hProcess, timeout_ms) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &status)) {
      stop();
      return -1;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<long>(status);
  }
  void stop() {
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  bool logged_since(std::size_t from, const std::string& prefix) const {
    auto lines = fixture.log_lines();
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (starts_with(lines[i], prefix)) return true;
    }
    return false;
  }
  // The number of the view a log line names right after its first field.
  static std::string view_of(const std::string& line, int field = 1) {
    std::size_t at = 0;
    for (int i = 0; i < field && at != std::string::npos; ++i) at = line.find('\t', at) + 1;
    if (at == 0 || at == std::string::npos) return "";
    return line.substr(at, line.find('\t', at) - at);
  }
  // Raises an event and waits for the log line it should lead to.
  std::string raise(const std::string& command, const std::string& expected_prefix) {
    std::size_t from = fixture.log_lines().size();
    fixture.append_command(command);
    return wait_for(expected_prefix, from);
  }
};

// Presses a shortcut in `window`, as the user would: the window comes to the front and the keys
// go through the system's input queue.
void press_shortcut(HWND window, const std::vector<WORD>& keys) {
  SetForegroundWindow(window);
  std::vector<INPUT> input;
  for (WORD key : keys) {
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    down.ki.wVk = key;
    input.push_back(down);
  }
  for (auto it = keys.end(); it != keys.begin();) {
    INPUT up{};
    up.type = INPUT_KEYBOARD;
    up.ki.wVk = *--it;
    up.ki.dwFlags = KEYEVENTF_KEYUP;
    input.push_back(up);
  }
  SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

// A message box of the program: its window, once it shows (nullptr when none came).
HWND wait_for_box(const wchar_t* title,
                  std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  HWND box = nullptr;
  pellora::test::pump_until(
      [&] {
        box = FindWindowW(L"#32770", title);
        return box != nullptr;
      },
      timeout);
  return box;
}

std::string box_text(HWND box) {
  wchar_t text[2048] = L"";
  GetDlgItemTextW(box, 0xFFFF, text, 2048);  // the message box's static text
  return to_utf8(text);
}

// The menu's commands are numbered in the menu's order from 0x1000 (win32/menu_bar.cpp): the
// application submenu's About is the first, Edit's Paste the thirteenth.
constexpr WPARAM kAboutCommand = 0x1000;
constexpr WPARAM kPasteCommand = 0x100C;
constexpr WPARAM kSelectAllCommand = 0x100D;

// The user's browser and mail client, for the program's hand-overs: the recorder, registered as
// the handler of https and mailto addresses. Wine reads handlers from the machine's classes
// only, so the prefix's own handlers are set aside and put back afterwards.
class OpenedAddresses {
 public:
  OpenedAddresses(const std::filesystem::path& scratch, const std::string& recorder)
      : record_(scratch / L"opened.txt") {
    SetEnvironmentVariableW(L"PELLORA_OPEN_RECORD", record_.c_str());
    const std::wstring command = L"\"" + to_wide(recorder) + L"\" \"%1\"";
    for (const wchar_t* scheme : {L"https", L"mailto"}) {
      const std::wstring key =
          std::wstring(L"Software\\Classes\\") + scheme + L"\\shell\\open\\command";
      wchar_t previous[1024];
      DWORD size = sizeof previous;
      if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, previous,
                       &size) == ERROR_SUCCESS) {
        set_aside_.emplace_back(key, previous);
      } else {
        set_aside_.emplace_back(key, std::nullopt);
      }
      set(key, command);
    }
  }
  ~OpenedAddresses() {
    for (const auto& [key, previous] : set_aside_) {
      if (previous) {
        set(key, *previous);
      } else {
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr);
      }
    }
  }
  // Waits until `address` was handed over.
  bool wait_for(const std::string& address,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    return pellora::test::pump_until(
        [&] {
          std::ifstream in(record_);
          for (std::string line; std::getline(in, line);) {
            if (line == address) return true;
          }
          return false;
        },
        timeout);
  }

 private:
  static void set(const std::wstring& key, const std::wstring& command) {
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, command.c_str(),
                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  std::filesystem::path record_;
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> set_aside_;
};

// The program's own configuration folder, removed so that this start is a first start.
void forget_previous_starts() {
  PWSTR roaming = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming))) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(roaming) / L"com.pellora.desktop", ignored);
  }
  CoTaskMemFree(roaming);
}

}  // namespace

int main(int argc, char** argv) {
  Checks checks;
  if (argc < 4) {
    std::printf(
        "usage: webview2_program_test <program> <local-bridge edition program> <recorder>\n");
    return 2;
  }
  const auto windows_path = [](std::string path) {
    return !path.empty() && path[0] == '/' ? "Z:" + path : path;
  };
  const std::string program_path = windows_path(argv[1]);
  const std::string local_program_path = windows_path(argv[2]);
  const std::string recorder_path = windows_path(argv[3]);
  RuntimeFixture fixture;
  fixture.install({Scope::PerUser, L"120.0.2210.144", true, true, {}});
  forget_previous_starts();
  OpenedAddresses opened_addresses(fixture.scratch(), recorder_path);

  Program program{fixture};
  if (!program.start(program_path)) return 1;

  // The main window's view and what the program set on it.
  // A program's first start under Wine (its first icon, the prefix warming up) can take far
  // longer than anything after it.
  checks.expect(!program.wait_for("create-controller\t0\t", 0, std::chrono::seconds(90)).empty(),
                "main window's web view created");
  checks.expect(!program.wait_for("visible\t0\ton").empty(), "the view is shown");
  checks.expect(!program.wait_for("page-focused\t0").empty(),
                "the page has the keyboard focus after start");
  checks.expect(!program.wait_for("navigate\t0\thttps://pellora.com/launch?").empty(),
                "first start opens the first-run address");
  for (const char* setting : {"settings\t0\tdev-tools\toff", "settings\t0\tcontext-menus\ton",
                              "settings\t0\tstatus-bar\toff", "settings\t0\taccelerator-keys\ton",
                              "settings\t0\tzoom-control\toff"}) {
    checks.expect(fixture.log_has(setting), std::string("setting: ") + setting);
  }
  auto bounds = program.wait_for("bounds\t0\t0\t0\t");
  checks.expect(!bounds.empty() && bounds != "bounds\t0\t0\t0\t0\t0",
                "the view fills the window: " + bounds);
  bool guarded = false;
  for (const auto& line : fixture.log_lines()) {
    guarded = guarded || starts_with(line, "add-script\t0\tif (window === window.top) {");
  }
  checks.expect(guarded, "the shell's scripts are limited to the main frame");

  // Navigation decisions of the main window.
  struct Case {
    std::string command, expected;
  };
  const Case decisions[] = {
      {"navigation\t0\tmain\thttps://app.pellora.com/deals\tuser",
       "navigated\t0\thttps://app.pellora.com/deals"},
      {"navigation\t0\tmain\thttps://example.org/elsewhere\tuser",
       "navigated\t0\thttps://example.org/elsewhere"},
      {"navigation\t0\tmain\thttp://example.org/plain\tuser",
       "navigation-cancelled\t0\thttp://example.org/plain"},
      {"navigation\t0\tmain\tmailto:someone@example.org\tuser",
       "navigation-cancelled\t0\tmailto:someone@example.org"},
      {"navigation\t0\tframe\thttp://example.org/framed",
       "frame-navigated\t0\thttp://example.org/framed"},
  };
  for (const auto& c : decisions) {
    checks.expect(!program.raise(c.command, c.expected).empty(), "navigation: " + c.expected);
  }
  // Server redirects of the main frame's load: each hop is judged as a navigation, and a refused
  // hop ends the load where it is.
  const Case redirects[] = {
      {"redirect\t0\thttps://app.pellora.com/r301\thttp://app.pellora.com/plain\tuser",
       "navigation-cancelled\t0\thttp://app.pellora.com/plain"},
      {"redirect\t0\thttps://app.pellora.com/chain\thttps://pellora.com/hop\t"
       "http://example.org/plain",
       "navigation-cancelled\t0\thttp://example.org/plain"},
      {"redirect\t0\thttps://app.pellora.com/moved\thttps://app.pellora.com/landed\tuser",
       "navigated\t0\thttps://app.pellora.com/landed"},
  };
  for (const auto& c : redirects) {
    checks.expect(!program.raise(c.command, c.expected).empty(), "redirect: " + c.expected);
  }
  bool plain_loaded = false;
  for (const auto& line : fixture.log_lines())
    plain_loaded = plain_loaded || starts_with(line, "navigated\t0\thttp://");
  checks.expect(!plain_loaded, "no redirect took the main window to an http address");

  // What the main window refuses and opens elsewhere reaches the user's default handler.
  checks.expect(opened_addresses.wait_for("mailto:someone@example.org"),
                "a mailto link goes to the mail client");
  program.raise("new-window\t0\thttps://example.org/report\tuser", "new-window-");
  checks.expect(opened_addresses.wait_for("https://example.org/report"),
                "a foreign link asking for a new window goes to the browser");
  program.raise("new-window\t0\thttps://example.org/unasked", "new-window-");
  checks.expect(!opened_addresses.wait_for("https://example.org/unasked", std::chrono::seconds(3)),
                "a page's window.open without the user's input starts no browser");

  // Permissions by kind, on the application's host and elsewhere.
  program.raise("navigation\t0\tmain\thttps://app.pellora.com/\tuser", "navigated\t0\t");
  const Case on_app_host[] = {
      {"permission\t0\t1\thttps://app.pellora.com/",
       "permission-answered\t0\t1\tallow\tthis-request"},
      {"permission\t0\t2\thttps://app.pellora.com/",
       "permission-answered\t0\t2\tallow\tthis-request"},
      {"permission\t0\t6\thttps://app.pellora.com/",
       "permission-answered\t0\t6\tallow\tthis-request"},
      {"permission\t0\t3\thttps://app.pellora.com/",
       "permission-answered\t0\t3\tdefault\tin-profile"},
      {"permission\t0\t4\thttps://app.pellora.com/",
       "permission-answered\t0\t4\tdefault\tin-profile"},
      // Multiple automatic downloads: the runtime asks the user itself.
      {"permission\t0\t7\thttps://app.pellora.com/",
       "permission-answered\t0\t7\tdefault\tin-profile"},
      {"permission\t0\t9\thttps://app.pellora.com/",
       "permission-answered\t0\t9\tdefault\tin-profile"},
  };
  for (const auto& c : on_app_host) {
    checks.expect(!program.raise(c.command, c.expected).empty(), "permission: " + c.expected);
  }
  // A frame of another origin inside the application page asks; the runtime names its origin.
  const Case from_foreign_frame[] = {
      {"permission\t0\t6\thttps://widget.example.org/\tuser", "permission-answered\t0\t6\tdeny"},
      {"permission\t0\t1\thttps://widget.example.org/\tuser", "permission-answered\t0\t1\tdeny"},
      {"permission\t0\t2\thttps://widget.example.org/\tuser", "permission-answered\t0\t2\tdeny"},
  };
  for (const auto& c : from_foreign_frame) {
    checks.expect(!program.raise(c.command, c.expected).empty(),
                  "permission from a foreign frame: " + c.expected);
  }
  program.raise("navigation\t0\tmain\thttps://example.org/\tuser", "navigated\t0\t");
  checks.expect(!program
                     .raise("permission\t0\t1\thttps://example.org/",
                            "permission-answered\t0\t1\tdeny\tthis-request")
                     .empty(),
                "permission: microphone denied away from the application's host");

  // The local content scheme.
  auto served = program.raise("resource\t0\tpellora://localhost/index.html\t-",
                              "resource-response\t0\tpellora://localhost/index.html\t");
  checks.expect(
      starts_with(
          served,
          "resource-response\t0\tpellora://localhost/index.html\t200\tOK\tContent-Type: text/html"),
      "local page served: " + served.substr(0, 120));
  auto missing = program.raise("resource\t0\tpellora://localhost/no-such-page\t-",
                               "resource-response\t0\tpellora://localhost/no-such-page\t");
  checks.expect(starts_with(missing, "resource-response\t0\tpellora://localhost/no-such-page\t404"),
                "missing local page: " + missing);
  // The bare host is the index page, as the address of a local main window may name it.
  auto bare = program.raise("resource\t0\tpellora://localhost/\t-",
                            "resource-response\t0\tpellora://localhost/\t");
  checks.expect(starts_with(bare,
                            "resource-response\t0\tpellora://localhost/\t200\tOK\t"
                            "Content-Type: text/html"),
                "the bare local host serves the index page: " + bare.substr(0, 120));

  // A page's window.open without the user's input opens no window: the runtime consumes the
  // input's activation with the first window, so the rest of one click's requests arrive without.
  checks.expect(starts_with(program.raise("new-window\t0\tabout:blank", "new-window-"),
                            "new-window-handled\t0\tabout:blank"),
                "a pop-up without the user's input is denied");
  // A sign-in pop-up: a window of its own whose view is handed back to the runtime.
  auto opened = program.raise(
      "new-window\t0\thttps://accounts.google.com/signin\tuser\t40\t30\t520\t680", "new-window-");
  checks.expect(starts_with(opened, "new-window-opened\t0\t1\thttps://accounts.google.com/signin"),
                "sign-in pop-up gets the new view: " + opened);
  checks.expect(fixture.log_has("create-controller\t1\tSign in"), "the pop-up's title");
  checks.expect(!program.logged_since(0, "new-window-error\t1"),
                "the pop-up's scripts were added before its view was handed over");
  auto popup_served = program.raise("resource\t1\tpellora://localhost/index.html\t-", "resource-");
  checks.expect(
      starts_with(popup_served, "resource-response\t1\tpellora://localhost/index.html\t200"),
      "the pop-up's resource filters hold after the hand-over: " + popup_served);
  bool close_script = false;
  for (const auto& line : fixture.log_lines()) {
    close_script =
        close_script || (starts_with(line, "add-script\t1\tif (window === window.top) {") &&
                         line.find("window.close = function ()") != std::string::npos);
  }
  checks.expect(close_script, "the pop-up gets its close script, in its main frame");
  checks.expect(!program.wait_for("bounds\t1\t0\t0\t520\t680").empty(),
                "the pop-up's page area is 520 by 680");
  // A redirect of its sign-in address to http is refused; the pop-up keeps its page.
  std::size_t before_redirect = fixture.log_lines().size();
  checks.expect(!program
                     .raise("redirect\t1\thttps://accounts.google.com/next\t"
                            "http://accounts.google.com/plain\tuser",
                            "navigation-cancelled\t1\thttp://accounts.google.com/plain")
                     .empty(),
                "the pop-up refuses a redirect to http");
  checks.expect(program.wait_for("close\t1", before_redirect, std::chrono::seconds(2)).empty(),
                "the refused redirect leaves the pop-up open");
  // Its return to the application's host closes it and takes the main window there.
  std::size_t before_return = fixture.log_lines().size();
  program.raise("navigation\t1\tmain\thttps://app.pellora.com/auth/callback?code=1\tuser",
                "navigation-cancelled\t1\t");
  checks.expect(!program.wait_for("close\t1", before_return).empty(),
                "the pop-up closes once the flow returns to the application's host");
  checks.expect(
      !program.wait_for("navigate\t0\thttps://app.pellora.com/auth/callback?code=1", before_return)
           .empty(),
      "the main window goes to the return address");

  // A pop-up's window.close() closes its window.
  auto second_popup = program.raise(
      "new-window\t0\thttps://accounts.google.com/signin\tuser\t40\t30\t520\t680", "new-window-");
  const std::string popup_view = Program::view_of(second_popup, 2);
  checks.expect(starts_with(second_popup, "new-window-opened\t0\t") && !popup_view.empty(),
                "a second pop-up opens: " + second_popup);
  std::size_t before_close = fixture.log_lines().size();
  program.raise("window-close\t" + popup_view, "window-close-requested\t" + popup_view);
  checks.expect(!program.wait_for("close\t" + popup_view, before_close).empty(),
                "window.close() in the pop-up closes its window");
  // A pop-up whose view the runtime cannot create still ends the request.
  program.raise("fail\tcontroller:0x80004005:1", "failures-set");
  auto failed_popup = program.raise(
      "new-window\t0\thttps://accounts.google.com/signin\tuser\t40\t30\t520\t680", "new-window-");
  checks.expect(starts_with(failed_popup, "new-window-handled\t0\t"),
                "the request is completed when the pop-up's view fails: " + failed_popup);

  // The menu's Home and Reload act on the main window, from their shortcuts.
  program.raise("navigation\t0\tmain\thttps://app.pellora.com/deals\tuser", "navigated\t0\t");
  HWND main_window = FindWindowW(L"PelloraWindow", L"Pellora");
  checks.expect(main_window != nullptr, "the main window is found");
  // The user clicks into the page (which has the focus already unless the program failed to give
  // it): from then on its keys reach the runtime, not our loop.
  HWND page = FindWindowExW(main_window, nullptr, L"PelloraSimulatedWebContent", nullptr);
  checks.expect(page != nullptr, "the page's content window is in the main window");
  PostMessageW(page, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  PostMessageW(page, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  Sleep(300);
  std::size_t before_home = fixture.log_lines().size();
  press_shortcut(main_window, {VK_CONTROL, VK_SHIFT, 'H'});
  checks.expect(!program.wait_for("navigate\t0\thttps://app.pellora.com/", before_home).empty(),
                "Home takes the main window to the application's address");
  std::size_t before_reload = fixture.log_lines().size();
  press_shortcut(main_window, {VK_CONTROL, 'R'});
  checks.expect(!program.wait_for("execute-script\t0\t", before_reload).empty(),
                "Reload reloads the main window's page");
  // Keys the menu does not bind go on to the page, with or without a modifier.
  for (const auto& [keys, expected] : std::vector<std::pair<std::vector<WORD>, std::string>>{
           {{VK_CONTROL, 'K'}, "page-key\t0\t75\tctrl"},
           {{VK_F7}, "page-key\t0\t118\t-"},
           {{'B'}, "page-key\t0\t66\t-"}}) {
    std::size_t before_key = fixture.log_lines().size();
    press_shortcut(main_window, keys);
    checks.expect(!program.wait_for(expected, before_key).empty(),
                  "an unbound key reaches the page: " + expected);
  }

  // Switching to another window and back gives the page the focus again.
  HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  pellora::test::pump_until([&] { return GetForegroundWindow() == other; },
                            std::chrono::seconds(3));
  std::size_t before_switch = fixture.log_lines().size();
  SetForegroundWindow(main_window);
  checks.expect(!program.wait_for("page-focused\t0", before_switch).empty(),
                "the page has the focus again after switching back to the window");
  DestroyWindow(other);

  // Moving the window is told to the runtime, whose pop-ups follow it.
  RECT placed{};
  GetWindowRect(main_window, &placed);
  std::size_t before_move = fixture.log_lines().size();
  SetWindowPos(main_window, nullptr, placed.left + 40, placed.top + 30, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  checks.expect(!program.wait_for("parent-moved\t0", before_move).empty(),
                "a move of the window is reported to the runtime");

  // Edit's items act on the page's focused field, as their keys would.
  for (const auto& [command, expected] :
       std::vector<std::pair<WPARAM, std::string>>{{kPasteCommand, "page-key\t0\t86\tctrl"},
                                                   {kSelectAllCommand, "page-key\t0\t65\tctrl"}}) {
    std::size_t before_edit = fixture.log_lines().size();
    SetForegroundWindow(main_window);
    PostMessageW(main_window, WM_COMMAND, command, 0);
    checks.expect(!program.wait_for(expected, before_edit).empty(),
                  "the Edit item reaches the page's field: " + expected);
  }
  // The about box carries the product's name as its title.
  PostMessageW(main_window, WM_COMMAND, kAboutCommand, 0);
  HWND about = wait_for_box(L"Pellora", std::chrono::seconds(10));
  checks.expect(about != nullptr, "the about box is titled with the product name");
  if (about) PostMessageW(about, WM_COMMAND, IDOK, 0);

  // A newer runtime installed while the program runs: nothing the user has open is touched; the
  // next start takes it.
  std::size_t before_update = fixture.log_lines().size();
  program.raise("new-browser-version", "new-browser-version-announced");
  Sleep(1500);
  checks.expect(!program.logged_since(before_update, "close\t") &&
                    !program.logged_since(before_update, "navigate\t") &&
                    !program.logged_since(before_update, "reload\t"),
                "a new runtime version leaves the open windows as they are");

  // The browser process ends: a new environment, and the main window's view again at its address.
  std::size_t before_exit = fixture.log_lines().size();
  program.raise("browser-exit", "browser-exited");
  auto recreated = program.wait_for("create-controller\t", before_exit);
  const std::string recreated_view = Program::view_of(recreated);
  checks.expect(program.logged_since(before_exit, "environment\t") && !recreated_view.empty() &&
                    recreated_view != "0",
                "the environment and the main window's view are made again: " + recreated);
  checks.expect(
      !program.wait_for("navigate\t" + recreated_view + "\thttps://app.pellora.com/", before_exit)
           .empty(),
      "the main window's view returns to its address");
  const std::string mv = recreated_view + "\t";

  // A renderer failure of the main window: one reload; a second within a minute shows the error
  // page.
  program.raise("navigation\t" + mv + "main\thttps://app.pellora.com/\tuser", "navigated\t" + mv);
  checks.expect(!program.raise("process-failed\t" + mv + "1", "reload\t" + mv).empty(),
                "main window reloads after its renderer failed");
  std::size_t before = fixture.log_lines().size();
  checks.expect(
      !program.raise("process-failed\t" + mv + "1", "process-failed\t" + mv + "1").empty(),
      "a second renderer failure is raised");
  checks.expect(!program
                     .wait_for("navigate\t" + mv +
                                   "pellora://localhost/error.html?address=https%3A%2F%2Fapp."
                                   "pellora.com%2F&host=app.pellora.com&reason=crash",
                               before)
                     .empty(),
                "a second renderer failure within a minute shows the error page");
  checks.expect(!program.logged_since(before, "reload\t" + mv), "no second reload");

  // The user closes the main window in the middle of signing in; a second start brings it back,
  // at the application's address, beside the pop-up.
  // The error page of the renderer failures is left for the application first.
  program.raise("navigation\t" + mv + "main\thttps://app.pellora.com/\tuser", "navigated\t" + mv);
  auto signing_in = program.raise(
      "new-window\t" + mv + "https://accounts.google.com/signin\tuser\t40\t30\t520\t680",
      "new-window-opened\t" + mv);
  checks.expect(!signing_in.empty(), "a sign-in pop-up opens");
  std::size_t before_main_close = fixture.log_lines().size();
  PostMessageW(main_window, WM_CLOSE, 0, 0);
  checks.expect(!program.wait_for("close\t" + recreated_view, before_main_close).empty(),
                "the main window closes");
  std::size_t before_again = fixture.log_lines().size();
  Program second{fixture};
  if (second.start(program_path)) {
    DWORD status = 1;
    WaitForSingleObject(second.process.hProcess, 30000);
    GetExitCodeProcess(second.process.hProcess, &status);
    CloseHandle(second.process.hProcess);
    CloseHandle(second.process.hThread);
    checks.expect(status == 0, "the second start hands over and ends with 0");
    auto rebuilt = program.wait_for("create-controller\t", before_again);
    checks.expect(rebuilt.find("\tPellora") != std::string::npos,
                  "the main window's view is made again: " + rebuilt);
    const std::string view = rebuilt.substr(18, rebuilt.find('\t', 18) - 18);
    checks.expect(
        !program.wait_for("navigate\t" + view + "\thttps://app.pellora.com/", before_again).empty(),
        "the main window comes back at the application's address");
    checks.expect(FindWindowW(L"PelloraWindow", L"Pellora") != nullptr,
                  "the main window is shown again");
  }

  program.stop();

  // A second start opens the application's address, not the first-run page again, with the
  // runtime installed meanwhile.
  fixture.install({Scope::PerUser, L"121.0.2277.86", true, true, {}});
  std::size_t second_start = fixture.log_lines().size();
  if (program.start(program_path)) {
    checks.expect(!program
                       .wait_for("navigated\t0\thttps://app.pellora.com/", second_start,
                                 std::chrono::seconds(60))
                       .empty(),
                  "second start opens the application address");
    bool first_run_again = false;
    auto after = fixture.log_lines();
    for (std::size_t i = second_start; i < after.size(); ++i) {
      first_run_again |= starts_with(after[i], "navigate\t0\thttps://pellora.com/launch");
    }
    checks.expect(!first_run_again, "second start does not show the first-run page again");
    checks.expect(program.logged_since(second_start, "runtime-version\t121.0.2277.86"),
                  "the next start takes the runtime installed while the program ran");
    program.stop();
  }

  // The runtime's environment fails once: the entry is tried again and the window works.
  std::size_t retry_start = fixture.log_lines().size();
  SetEnvironmentVariableW(L"PELLORA_SIMULATED_RUNTIME_FAIL", L"environment:0x80004005:1");
  if (program.start(program_path)) {
    checks.expect(!program.wait_for("create-controller\t0\t", retry_start, std::chrono::seconds(60))
                          .empty() &&
                      program.logged_since(retry_start, "environment-failed"),
                  "a failed environment creation is tried once more");
    program.stop();
  }
  // It keeps failing: a message box says what failed, where and why, and the program ends with a
  // failure status. Likewise when the main window's view cannot be created.
  for (const auto& [failures, what] : std::vector<std::pair<std::wstring, std::string>>{
           {L"environment:0x80004005:2", "environment"},
           {L"controller:0x80070005:1", "web view"}}) {
    SetEnvironmentVariableW(L"PELLORA_SIMULATED_RUNTIME_FAIL", failures.c_str());
    if (!program.start(program_path)) continue;
    HWND box = wait_for_box(L"Pellora", std::chrono::seconds(60));
    const std::string text = box ? box_text(box) : "";
    const std::string code = what == "environment" ? "0x80004005" : "0x80070005";
    checks.expect(box && text.find(what) != std::string::npos &&
                      text.find("com.pellora.desktop") != std::string::npos &&
                      text.find(code) != std::string::npos,
                  "a creation failure of the " + what + " is shown: " + text);
    if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
    const long status = program.wait_exit();
    checks.expect(status != 0 && status != -1,
                  "the program ends with a failure status: " + std::to_string(status));
  }
  SetEnvironmentVariableW(L"PELLORA_SIMULATED_RUNTIME_FAIL", nullptr);

  // The script bridge, with an edition whose main window shows local content: its page script
  // goes first, limited to local content (the table admits no remote caller), and its scheme is
  // answered by the program for local callers alone.
  std::size_t local_start = fixture.log_lines().size();
  // This program runs at 150 % (Wine's display scale, as its configuration sets it), which its
  // windows' scale queries must report.
  const DWORD dpi_150 = 144;
  RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi_150,
                  sizeof dpi_150);
  const auto since = [&](std::size_t from) {
    auto all = fixture.log_lines();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  };
  if (program.start(local_program_path)) {
    // Its views are numbered in the order the program made them: the main window's is the one
    // that shows index.html.
    std::string main_view;
    pellora::test::pump_until(
        [&] {
          for (const auto& line : since(local_start)) {
            if (starts_with(line, "navigated\t") &&
                line.ends_with("\tpellora://localhost/index.html"))
              main_view = line.substr(10, line.find('\t', 10) - 10);
          }
          return !main_view.empty();
        },
        std::chrono::seconds(60));
    checks.expect(!main_view.empty(), "the local edition's main window shows its local page");
    const std::string v = main_view + "\t";
    // The script bridge: its page script goes first, limited to local content (the table admits no
    // remote caller), and its scheme is answered by the program.
    bool bridge_script = false;
    for (const auto& line : since(local_start)) {
      bridge_script =
          bridge_script ||
          starts_with(line, "add-script\t" + v + "if (location.protocol === \"pellora:\"");
    }
    checks.expect(bridge_script, "the bridge's page script is limited to local content");
    const std::string endpoint = "pellora-ipc://localhost/";
    const auto call = [&](const std::string& command, const std::string& origin,
                          const std::string& args, const std::string& method = "POST") {
      // The page script puts the command into the address as encodeURIComponent does.
      std::string encoded;
      for (char c : command) encoded += c == ':' ? "%3A" : c == '|' ? "%7C" : std::string(1, c);
      const std::string address = endpoint + encoded;
      return program.raise("resource\t" + v + address + "\t" + origin + "\t" + method + "\t" +
                               "{\"cmd\":\"" + command + "\",\"args\":" + args + "}",
                           "resource-response\t" + v + address + "\t");
    };
    const std::string local = "pellora://localhost";
    auto version = call("plugin:app|version", local, "{}");
    checks.expect(
        starts_with(version,
                    "resource-response\t" + v + endpoint + "plugin%3Aapp%7Cversion\t200") &&
            version.find("Access-Control-Allow-Origin: pellora://localhost") != std::string::npos &&
            version.ends_with("\t\"1.0.1\""),
        "local content calls the bridge: " + version);
    auto unsupported = call("plugin:tray|new", local, "{}");
    checks.expect(unsupported.find("\t400\t") != std::string::npos &&
                      unsupported.find("not supported on this platform") != std::string::npos,
                  "an admitted command without a backend says so: " + unsupported);
    // Window queries answered from the window manager, for the caller's own window.
    auto windows = call("plugin:window|get_all_windows", local, "{}");
    checks.expect(windows.find("\t200\t") != std::string::npos &&
                      windows.find("\"main\"") != std::string::npos &&
                      windows.find("\"Main\"") != std::string::npos,
                  "the window labels: " + windows);
    auto title = call("plugin:window|title", local, "{}");
    checks.expect(title.ends_with("\t\"Pellora\""), "the caller's window title: " + title);
    auto scale = call("plugin:window|scale_factor", local, "{}");
    checks.expect(scale.ends_with("\t1.5"), "the window's scale is the display's: " + scale);
    auto monitor = call("plugin:window|current_monitor", local, "{}");
    checks.expect(monitor.find("\"scaleFactor\":1.5") != std::string::npos,
                  "the monitor's scale is the display's: " + monitor);
    auto size = call("plugin:window|inner_size", local, "{}");
    checks.expect(
        size.find("\t200\t") != std::string::npos && size.find("\"width\":") != std::string::npos,
        "the caller's page size: " + size);
    auto no_origin = call("plugin:app|version", "-", "{}");
    checks.expect(no_origin.find("\t403\tForbidden\t") != std::string::npos &&
                      no_origin.find("Access-Control-Allow-Origin") == std::string::npos,
                  "a call without an origin is refused: " + no_origin);
    // Events: a listener registered by the local page hears an event emitted to it, until its
    // document is replaced.
    auto listened = call("plugin:event|listen", local,
                         "{\"event\":\"probe\",\"target\":{\"kind\":\"Any\"},\"handler\":7}");
    checks.expect(listened.find("\t200\t") != std::string::npos,
                  "listener registered: " + listened);
    std::size_t before_emit = fixture.log_lines().size();
    call("plugin:event|emit", local, "{\"event\":\"probe\",\"payload\":{\"n\":1}}");
    auto delivered = program.wait_for(
        "execute-script\t" + v + "(function(){if(location.origin!==\"pellora://localhost\")",
        before_emit);
    checks.expect(delivered.find("\"handler\":7") != std::string::npos &&
                      delivered.find("\"payload\":{\"n\":1}") != std::string::npos,
                  "the event reaches the listener's page: " + delivered.substr(0, 160));
    program.raise("navigation\t" + v + "main\tpellora://localhost/index.html\tuser",
                  "navigated\t" + v + "pellora://localhost/index.html");
    std::size_t after_reload = fixture.log_lines().size();
    call("plugin:event|emit", local, "{\"event\":\"probe\",\"payload\":2}");
    bool heard_again = false;
    auto later = fixture.log_lines();
    for (std::size_t i = after_reload; i < later.size(); ++i)
      heard_again |= starts_with(later[i], "execute-script\t" + v);
    checks.expect(!heard_again, "a new document does not inherit the old one's listeners");
    // A remote frame may not call, even where the runtime would let its request through.
    auto remote = call("plugin:app|version", "https://app.pellora.com", "{}");
    checks.expect(remote.find("\t400\t") != std::string::npos &&
                      remote.ends_with("Command plugin:app|version not allowed by ACL"),
                  "a remote caller is refused: " + remote);

    program.stop();
  }
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels");

  if (checks.failures) {
    for (const auto& line : fixture.log_lines())
      std::printf("  log: %s\n", line.substr(0, 160).c_str());
  }
  return checks.exit_code();
}
