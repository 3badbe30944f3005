// Domain to ASCII, the former ICU path and our own tables side by side, on the hosts the shell
// meets: plain ASCII hosts, ASCII hosts with "xn--" labels, and non-ASCII hosts. Both run the whole
// step the host parser takes (including the forbidden code point check).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "icu_domain_to_ascii.h"
#include "url/host.h"

namespace {

const std::vector<std::string>& ascii_hosts() {
  static const std::vector<std::string> hosts = {
      "app.pellora.com",     "abcdefghijklmnop.supabase.co",
      "accounts.google.com", "appleid.apple.com",
      "checkout.stripe.com", "www.pellora.com",
      "Example.COM",         "api.eu-west-1.example.org",
      "localhost",           "cdn-7.static.example.net",
  };
  return hosts;
}

const std::vector<std::string>& punycode_hosts() {
  static const std::vector<std::string> hosts = {
      "xn--mnchen-3ya.de",     "xn--bcher-kva.example", "www.xn--fiqs8s.cn",
      "xn--e1afmkfd.xn--p1ai", "xn--wgv71a119e.jp",     "shop.xn--caf-dma.fr",
  };
  return hosts;
}

const std::vector<std::string>& non_ascii_hosts() {
  static const std::
      vector<std::string>
          hosts =
              {
                  "m\xC3\xBCnchen.de",  // münchen.de
                  "b\xC3\xBC"
                  "cher.example",                     // bücher.example
                  "www.\xE4\xB8\xAD\xE5\x9B\xBD.cn",  // www.中国.cn
                  "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84",  // пример.рф
                  "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.jp",              // 日本語.jp
                  "\xCE\x95\xCE\x9B\xCE\x9B\xCE\x86\xCE\x94\xCE\x91.gr",  // ΕΛΛΆΔΑ.gr
                  "\xD9\x85\xD8\xAB\xD8\xA7\xD9\x84."
                  "\xD8\xA5\xD8\xAE\xD8\xAA\xD8\xA8\xD8\xA7\xD8\xB1",  // مثال.إختبار
                  "Stra\xC3\x9F"
                  "e.de",                                      // Straße.de
                  "cafe\xCC\x81.fr",                           // café.fr, decomposed
                  "\xED\x95\x9C\xEA\xB5\xAD.kr",               // 한국.kr
                  "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3.com",  // ＡＢＣ.com, full width
                  "shop.m\xC3\xBCller-b\xC3\xA4"
                  "ckerei.example",  // shop.müller-bäckerei.example
              };
  return hosts;
}

template <const char* (*Convert)(std::string_view, bool, std::string&)>
void run(benchmark::State& state, const std::vector<std::string>& hosts) {
  std::string out;
  for (const std::string& host : hosts) {
    if (Convert(host, false, out) != nullptr) state.SkipWithError(("rejects " + host).c_str());
  }
  for (auto _ : state) {
    for (const std::string& host : hosts) {
      benchmark::DoNotOptimize(Convert(host, false, out));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(hosts.size()));
  // CPU seconds per host, printed with an SI prefix ("312n" is 312 ns).
  state.counters["time_per_host"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(hosts.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr auto OLD_ICU = &pellora::bench::icu_domain_to_ascii;
constexpr auto OWN_TABLES = &pellora::url::detail::domain_to_ascii;

void BM_DomainToAscii_Ascii_OldIcu(benchmark::State& s) { run<OLD_ICU>(s, ascii_hosts()); }
void BM_DomainToAscii_Ascii_OwnTables(benchmark::State& s) { run<OWN_TABLES>(s, ascii_hosts()); }
void BM_DomainToAscii_AsciiPunycode_OldIcu(benchmark::State& s) {
  run<OLD_ICU>(s, punycode_hosts());
}
void BM_DomainToAscii_AsciiPunycode_OwnTables(benchmark::State& s) {
  run<OWN_TABLES>(s, punycode_hosts());
}
void BM_DomainToAscii_NonAscii_OldIcu(benchmark::State& s) { run<OLD_ICU>(s, non_ascii_hosts()); }
void BM_DomainToAscii_NonAscii_OwnTables(benchmark::State& s) {
  run<OWN_TABLES>(s, non_ascii_hosts());
}
BENCHMARK(BM_DomainToAscii_Ascii_OldIcu);
BENCHMARK(BM_DomainToAscii_Ascii_OwnTables);
BENCHMARK(BM_DomainToAscii_AsciiPunycode_OldIcu);
BENCHMARK(BM_DomainToAscii_AsciiPunycode_OwnTables);
BENCHMARK(BM_DomainToAscii_NonAscii_OldIcu);
BENCHMARK(BM_DomainToAscii_NonAscii_OwnTables);

}  // namespace
