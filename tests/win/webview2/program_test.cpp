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

#include "platform/win32/wide_text.h"
#include "runtime_fixture.h"

namespace {

using pellora::platform::win32::to_utf8;
using pellora::platform::win32::to_wide;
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
  void stop() {
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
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
void press_shortcut(HWND window, std::initializer_list<WORD> keys) {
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
      {"permission\t0\t9\thttps://app.pellora.com/",
       "permission-answered\t0\t9\tdefault\tin-profile"},
  };
  for (const auto& c : on_app_host) {
    checks.expect(!program.raise(c.command, c.expected).empty(), "permission: " + c.expected);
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

  // A sign-in pop-up: a window of its own whose view is handed back to the runtime.
  auto opened = program.raise(
      "new-window\t0\thttps://accounts.google.com/signin\tuser\t40\t30\t520\t680", "new-window-");
  checks.expect(starts_with(opened, "new-window-opened\t0\t1\thttps://accounts.google.com/signin"),
                "sign-in pop-up gets the new view: " + opened);
  checks.expect(fixture.log_has("create-controller\t1\tSign in"), "the pop-up's title");
  bool close_script = false;
  for (const auto& line : fixture.log_lines()) {
    close_script =
        close_script || (starts_with(line, "add-script\t1\tif (window === window.top) {") &&
                         line.find("window.close = function ()") != std::string::npos);
  }
  checks.expect(close_script, "the pop-up gets its close script, in its main frame");
  checks.expect(!program.wait_for("bounds\t1\t0\t0\t520\t680").empty(),
                "the pop-up's page area is 520 by 680");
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

  // The menu's Home and Reload act on the main window, from their shortcuts.
  program.raise("navigation\t0\tmain\thttps://app.pellora.com/deals\tuser", "navigated\t0\t");
  HWND main_window = FindWindowW(L"PelloraWindow", L"Pellora");
  checks.expect(main_window != nullptr, "the main window is found");
  std::size_t before_home = fixture.log_lines().size();
  press_shortcut(main_window, {VK_CONTROL, VK_SHIFT, 'H'});
  checks.expect(!program.wait_for("navigate\t0\thttps://app.pellora.com/", before_home).empty(),
                "Home takes the main window to the application's address");
  std::size_t before_reload = fixture.log_lines().size();
  press_shortcut(main_window, {VK_CONTROL, 'R'});
  checks.expect(!program.wait_for("execute-script\t0\t", before_reload).empty(),
                "Reload reloads the main window's page");

  // A renderer failure of the main window: one reload, not two.
  program.raise("navigation\t0\tmain\thttps://app.pellora.com/\tuser", "navigated\t0\t");
  checks.expect(!program.raise("process-failed\t0\t1", "reload\t0\t").empty(),
                "main window reloads after its renderer failed");
  std::size_t before = fixture.log_lines().size();
  checks.expect(!program.raise("process-failed\t0\t1", "process-failed\t0\t1").empty(),
                "a second renderer failure is raised");
  bool second_reload = false;
  auto lines = fixture.log_lines();
  for (std::size_t i = before; i < lines.size(); ++i)
    second_reload |= starts_with(lines[i], "reload\t0\t");
  checks.expect(!second_reload, "no second reload");

  program.stop();

  // A second start opens the application's address, not the first-run page again.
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
    program.stop();
  }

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
