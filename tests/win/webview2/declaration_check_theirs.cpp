// Slots of Microsoft's header, from its C form: the vtable structs name each method's slot.
#define CINTERFACE
#include <windows.h>

#include <cstddef>

#include "WebView2.h"
#include "declaration_check.h"

// The key status the accelerator event hands over by value: six 32-bit fields, as ours has.
static_assert(sizeof(COREWEBVIEW2_PHYSICAL_KEY_STATUS) == 24);
static_assert(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, WasKeyDown) == 16);

std::vector<SlotRow> their_slots() {
  return {
#define DECLARED_SLOT(iface, ours, published) \
  {#iface, #published, static_cast<std::ptrdiff_t>(offsetof(iface##Vtbl, published))},
#include "declared_slots.inc"
#undef DECLARED_SLOT
  };
}
