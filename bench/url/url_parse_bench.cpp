// Nanoseconds per URL parse: the shell parses on every navigation, pop-up and permission check.
// The corpus is every input of the web-platform-tests URL data (with its base) plus the kinds of
// address the application produces: long queries, fragments, sign-in redirects and callbacks.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "url/url.h"
#include "url/url_pattern.h"

namespace {

using pellora::url::Url;

struct Input {
  std::string text;
  std::optional<Url> base;
};

std::vector<Input> wpt_corpus() {
  std::ifstream in(std::string(PELLORA_URL_FIXTURES) + "/urltestdata.json");
  const auto data = nlohmann::json::parse(in);
  std::vector<Input> corpus;
  for (const auto& item : data) {
    if (!item.is_object()) continue;
    Input input{item.at("input").get<std::string>(), std::nullopt};
    if (!item.at("base").is_null()) {
      auto base = pellora::url::parse(item.at("base").get<std::string>());
      if (base.ok()) input.base = std::move(*base);
    }
    corpus.push_back(std::move(input));
  }
  return corpus;
}

std::vector<Input> app_corpus() {
  const std::string long_query(600, 'x');
  const char* const urls[] = {
      "https://app.pellora.com/",
      "https://app.pellora.com/deals/8f14e45f-ceea-467f-a0e6-0123456789ab?tab=notes#note-42",
      "https://app.pellora.com/contacts?search=Ren%C3%A9e%20O%27Brien&sort=-updated_at&page=3"
      "&filter%5Bstage%5D=won&filter%5Bowner%5D=me&columns=name,email,phone,company,stage",
      "https://abcdefghijklmnop.supabase.co/auth/v1/callback?code=4f3c2b1a-9e8d-4c7b-a6f5-"
      "e4d3c2b1a09f&state=eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJyZWRpcmVjdCI6Imh0dHBzOi8vYXBw"
      "LnBlbGxvcmEuY29tLyJ9.c2lnbmF0dXJl",
      "https://abcdefghijklmnop.supabase.co/rest/v1/deals?select=id,title,amount,stage&order="
      "updated_at.desc&limit=50",
      "https://accounts.google.com/o/oauth2/v2/auth?client_id=123456789012-abcdefghijklmnop"
      "qrstuvwxyz012345.apps.googleusercontent.com&redirect_uri=https%3A%2F%2Fabcdefghijklmnop"
      ".supabase.co%2Fauth%2Fv1%2Fcallback&response_type=code&scope=email%20profile%20openid"
      "&access_type=offline&prompt=consent&state=abc123",
      "https://appleid.apple.com/auth/authorize?client_id=com.pellora.web&redirect_uri=https%3A"
      "%2F%2Fabcdefghijklmnop.supabase.co%2Fauth%2Fv1%2Fcallback&response_mode=form_post",
      "https://app.pellora.com/#access_token=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjMifQ.sig"
      "&expires_in=3600&refresh_token=r3fr35h&token_type=bearer&type=recovery",
      "https://checkout.stripe.com/c/pay/cs_live_a1b2c3d4e5f6#fidkdWxOYHwnPyd1blpxYHZxWjA0",
      "mailto:sales@pellora.com?subject=Renewal%20quote&body=Hello",
      "https://www.pellora.com/download?platform=windows&utm_source=app&utm_medium=menu",
      "https://app.pellora.com/reports/export?format=csv&from=2026-01-01&to=2026-12-31",
  };
  std::vector<Input> corpus;
  for (const char* url : urls) corpus.push_back({url, std::nullopt});
  corpus.push_back({"https://app.pellora.com/search?q=" + long_query + "#results", std::nullopt});
  auto base = pellora::url::parse("https://app.pellora.com/deals/42");
  corpus.push_back({"../contacts/7?tab=activity", *base});
  corpus.push_back({"/settings/profile#security", *base});
  return corpus;
}

void run_parse(benchmark::State& state, const std::vector<Input>& corpus) {
  for (auto _ : state) {
    for (const Input& input : corpus) {
      auto url = pellora::url::parse(input.text, input.base ? &*input.base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus.size()));
  // CPU seconds per parse, printed with an SI prefix ("312n" is 312 ns).
  state.counters["time_per_parse"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(corpus.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParseWptCorpus(benchmark::State& state) {
  static const auto corpus = wpt_corpus();
  run_parse(state, corpus);
}
BENCHMARK(BM_ParseWptCorpus);

void BM_ParseAppUrls(benchmark::State& state) {
  static const auto corpus = app_corpus();
  run_parse(state, corpus);
}
BENCHMARK(BM_ParseAppUrls);

void BM_ParseAll(benchmark::State& state) {
  static const auto corpus = [] {
    auto all = wpt_corpus();
    for (auto& input : app_corpus()) all.push_back(std::move(input));
    return all;
  }();
  run_parse(state, corpus);
}
BENCHMARK(BM_ParseAll);

void BM_Href(benchmark::State& state) {
  static const auto urls = [] {
    std::vector<Url> parsed;
    for (const Input& input : app_corpus()) {
      auto url = pellora::url::parse(input.text, input.base ? &*input.base : nullptr);
      if (url.ok()) parsed.push_back(std::move(*url));
    }
    return parsed;
  }();
  for (auto _ : state) {
    for (const Url& url : urls) benchmark::DoNotOptimize(url.href());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(urls.size()));
}
BENCHMARK(BM_Href);

// A scope check as the permission table makes it: one pattern against a parsed address.
void BM_ScopePatternTest(benchmark::State& state) {
  static const auto pattern = *pellora::url::UrlPattern::from_string("https://app.pellora.com/*");
  static const auto url = *pellora::url::parse(
      "https://app.pellora.com/deals/8f14e45f-ceea-467f-a0e6-0123456789ab?tab=notes#note-42");
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test(url));
}
BENCHMARK(BM_ScopePatternTest);

// Building a scope pattern from its text, as an admission check that does not cache it does.
void BM_ScopePatternConstruct(benchmark::State& state) {
  for (auto _ : state) {
    auto pattern = pellora::url::UrlPattern::from_string("https://app.pellora.com/*");
    benchmark::DoNotOptimize(pattern);
  }
}
BENCHMARK(BM_ScopePatternConstruct);

}  // namespace

BENCHMARK_MAIN();
