#include "platform/core/requested_place.h"

namespace pellora::platform::core {

std::optional<Point> requested_place(const WindowBuilder& builder) {
  if (builder.position) return builder.position;
  const WindowEntry& entry = builder.entry;
  if (entry.x && entry.y) return Point{*entry.x, *entry.y};
  if (builder.features && builder.features->position) return builder.features->position;
  return std::nullopt;
}

}  // namespace pellora::platform::core
