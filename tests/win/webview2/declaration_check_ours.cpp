// Slots and ids of our own declarations. A virtual member pointer under this compiler's ABI holds
// one plus the method's byte offset in the vtable, which is the COM slot when the interface has
// no virtual destructor.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "declaration_check.h"
#include "platform/win32/webview2/webview2_api.h"

namespace {

template <class Member>
std::ptrdiff_t vtable_offset(Member member) {
  struct {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  } raw;
  static_assert(sizeof(member) == sizeof(raw));
  std::memcpy(&raw, &member, sizeof raw);
  if ((raw.ptr & 1) == 0 || raw.adj != 0) return -1;
  return static_cast<std::ptrdiff_t>(raw.ptr - 1);
}

std::string guid_text(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

}  // namespace

static_assert(sizeof(pellora::webview2_api::PhysicalKeyStatus) == 24);
static_assert(offsetof(pellora::webview2_api::PhysicalKeyStatus, was_key_down) == 16);

std::vector<InterfaceRow> our_interfaces() {
  using namespace pellora::webview2_api;
  return {
#define DECLARED_INTERFACE(name, base) {#name, #base, guid_text(iid_of<name>)},
#include "declared_slots.inc"
#undef DECLARED_INTERFACE
  };
}

std::vector<SlotRow> our_slots() {
  using namespace pellora::webview2_api;
  return {
#define DECLARED_SLOT(iface, ours, published) {#iface, #published, vtable_offset(&iface::ours)},
#include "declared_slots.inc"
#undef DECLARED_SLOT
  };
}
