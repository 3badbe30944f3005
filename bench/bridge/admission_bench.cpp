// What one bridge call costs before its facility runs: admission by the program's permission
// table, and the scope check of an HTTP request against the collected scopes.
#include <benchmark/benchmark.h>

#include "platform/acl/admission.h"
#include "platform/acl/scope.h"
#include "shell/context.h"

namespace {

using namespace pellora;
using platform::acl::CallSite;
using platform::acl::origin_of;

const platform::acl::PermissionTable& table() {
  static const auto t = shell::build_permission_table();
  return t;
}

CallSite site(const char* page) { return CallSite{origin_of(*url::parse(page)), "main", "main"}; }

void BM_AdmitLocalFacilityCommand(benchmark::State& state) {
  const CallSite local = site("pellora://localhost/index.html");
  // The last window command of the table: the longest search.
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::acl::admit(table(), "plugin:window|title", local));
  }
}
BENCHMARK(BM_AdmitLocalFacilityCommand);

void BM_RefuseRemoteCall(benchmark::State& state) {
  const CallSite remote = site("https://app.pellora.com/deals");
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::acl::admit(table(), "plugin:app|version", remote));
  }
}
BENCHMARK(BM_RefuseRemoteCall);

void BM_HttpScopeCheck(benchmark::State& state) {
  const CallSite local = site("pellora://localhost/index.html");
  auto admitted = platform::acl::admit(table(), "plugin:http|fetch", local);
  // The last host of group B: every allow entry is tried.
  const url::Url target = *url::parse("https://app.brisklane.com/api/v1/deals?page=2");
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::acl::scope_admits(admitted->scope, target));
  }
}
BENCHMARK(BM_HttpScopeCheck);

}  // namespace

BENCHMARK_MAIN();
