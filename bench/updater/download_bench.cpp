// Downloading and verifying a 200 MB installer from a loopback HTTPS server (the test feed server
// with its per-run authority), signed by the minisign command. Reports the time per download and
// the peak resident memory of the process during it, next to the installer's size: the download
// keeps the installer in one buffer, so the peak should stay near one installer size. Also the time
// and peak memory of refusing an installer that never ends.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/updater/updater.h"
#include "support/feed_fixture.h"

namespace {

using namespace pellora;
namespace updater = pellora::platform::updater;

constexpr std::size_t INSTALLER_SIZE = 200u * 1024 * 1024;

// Resident-set figures of this process, in kB ("VmRSS", "VmHWM").
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

// Starts the peak (VmHWM) afresh from the current resident size.
void reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

void BM_DownloadAndVerify200MB(benchmark::State& state) {
  testing::FeedServer server;
  testing::TempDir dir;
  std::string path = dir.file("installer");
  {
    // Written in pieces, so making the file does not itself raise the peak.
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < INSTALLER_SIZE / block.size(); ++i) {
      for (std::size_t j = 0; j < block.size(); j += 64) block[j] = static_cast<char>(i + j);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  auto key = testing::SigningKey::generate(dir.path(), "bench");
  std::string signature = key.sign(path);
  server.set_routes({{"/feed.json",
                      {{"body", nlohmann::json{{"version", "2.0.0"},
                                               {"url", server.url("/installer")},
                                               {"signature", signature}}
                                    .dump()}}},
                     {"/installer", {{"file", path}}}});
  nlohmann::ordered_json section = {{"endpoints", {server.url("/feed.json")}},
                                    {"pubkey", key.pubkey_setting}};
  auto settings = updater::settings_from_config(section, "1.0.1");
  settings->ca_file = server.ca_file();
  auto u = updater::finish(*settings);
  auto found = updater::check(*u);
  if (!found.ok() || !found->has_value()) {
    state.SkipWithError(found.ok() ? "no update found" : found.error().c_str());
    return;
  }

  long baseline_kb = 0, peak_kb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_peak();
    baseline_kb = status_kb("VmRSS:");
    state.ResumeTiming();
    auto bytes = updater::download(**found);
    if (!bytes.ok()) {
      state.SkipWithError(bytes.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(bytes->data());
    state.PauseTiming();
    peak_kb = std::max(peak_kb, status_kb("VmHWM:") - baseline_kb);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * INSTALLER_SIZE));
  state.counters["installer_MB"] = static_cast<double>(INSTALLER_SIZE) / (1024 * 1024);
  state.counters["peak_growth_MB"] = static_cast<double>(peak_kb) / 1024;
  state.counters["peak_over_installer"] =
      static_cast<double>(peak_kb) * 1024 / static_cast<double>(INSTALLER_SIZE);
}
BENCHMARK(BM_DownloadAndVerify200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A server that sends an installer without end: the download is cut at the installer limit (the
// default, 512 MiB), so the peak growth stays near the limit and the time is what it takes to
// receive that much.
void BM_EndlessInstallerIsCutAtTheLimit(benchmark::State& state) {
  testing::FeedServer server;
  testing::TempDir dir;
  auto key = testing::SigningKey::generate(dir.path(), "bench");
  server.set_routes({{"/feed.json",
                      {{"body", nlohmann::json{{"version", "2.0.0"},
                                               {"url", server.url("/installer")},
                                               {"signature", "unused"}}
                                    .dump()}}},
                     {"/installer", {{"endless", true}}}});
  nlohmann::ordered_json section = {{"endpoints", {server.url("/feed.json")}},
                                    {"pubkey", key.pubkey_setting}};
  auto settings = updater::settings_from_config(section, "1.0.1");
  settings->ca_file = server.ca_file();
  auto u = updater::finish(*settings);
  auto found = updater::check(*u);
  if (!found.ok() || !found->has_value()) {
    state.SkipWithError(found.ok() ? "no update found" : found.error().c_str());
    return;
  }
  long baseline_kb = 0, peak_kb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_peak();
    baseline_kb = status_kb("VmRSS:");
    state.ResumeTiming();
    auto bytes = updater::download(**found);
    if (bytes.ok()) {
      state.SkipWithError("an endless installer was accepted");
      return;
    }
    state.PauseTiming();
    peak_kb = std::max(peak_kb, status_kb("VmHWM:") - baseline_kb);
    state.ResumeTiming();
  }
  const auto limit = static_cast<double>(updater::DEFAULT_MAX_INSTALLER_BYTES);
  state.counters["limit_MB"] = limit / (1024 * 1024);
  state.counters["peak_growth_MB"] = static_cast<double>(peak_kb) / 1024;
  state.counters["peak_over_limit"] = static_cast<double>(peak_kb) * 1024 / limit;
}
BENCHMARK(BM_EndlessInstallerIsCutAtTheLimit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
