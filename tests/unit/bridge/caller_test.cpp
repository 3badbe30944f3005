#include "platform/bridge/caller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pellora::platform::bridge {
namespace {

struct Case {
  const char* origin;               // the Origin header the engine set
  std::optional<const char*> view;  // the web view's document address
  // "local", "remote <address>", or "refused".
  std::string outcome;
};

std::string describe(const Result<acl::Origin>& r) {
  if (!r) return "refused";
  if (r->kind == acl::Origin::Kind::Local) return "local";
  return "remote " + r->address->href();
}

TEST(CallerOrigin, FromTheEngineSetOriginAndTheViewsDocument) {
  const char* local_page = "pellora://localhost/index.html";
  const Case cases[] = {
      // Local content in its own web view.
      {"pellora://localhost", local_page, "local"},
      {"pellora://localhost", "pellora://localhost/nested/second.html?x=1", "local"},
      // A local origin where the view shows no local document of that host is not believed.
      {"pellora://localhost", "https://app.pellora.com/", "remote pellora://localhost"},
      {"pellora://localhost", std::nullopt, "remote pellora://localhost"},
      {"pellora://evil", local_page, "remote pellora://evil"},
      // Remote callers: by the page's address from the top document's origin, otherwise by the
      // origin alone (a frame of another origin, also inside a local page).
      {"https://app.pellora.com", "https://app.pellora.com/deals?id=4#x",
       "remote https://app.pellora.com/deals?id=4#x"},
      {"https://www.example.org", "https://app.pellora.com/", "remote https://www.example.org/"},
      {"https://www.example.org", local_page, "remote https://www.example.org/"},
      {"https://app.pellora.com:8443", "https://app.pellora.com/",
       "remote https://app.pellora.com:8443/"},
      // No origin, an opaque one (sandboxed frames, data: documents) or an unreadable one.
      {"", local_page, "refused"},
      {"null", local_page, "refused"},
      {"not an origin", local_page, "refused"},
      {"file://", local_page, "refused"},
  };
  for (const auto& c : cases) {
    auto view = c.view ? std::optional<std::string_view>(*c.view) : std::nullopt;
    EXPECT_EQ(describe(caller_origin(c.origin, view)), c.outcome)
        << "origin \"" << c.origin << "\" in " << (c.view ? *c.view : "(no document)");
  }
}

}  // namespace
}  // namespace pellora::platform::bridge
