// Ref holds exactly one reference per holder and takes over a new widget's floating one; a record
// tied to an object is made once and goes when the object is finalized.
#include <utility>

#include <gtest/gtest.h>

#include "platform/gtk/owned.h"

namespace pellora::platform::gtk {
namespace {

// `object` is set to null by GLib when the object it points to is finalized.
struct Watched {
  explicit Watched(gpointer watched) : object(watched) {
    g_object_add_weak_pointer(G_OBJECT(watched), &object);
  }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;
  gpointer object;
};

guint references(gpointer object) { return G_OBJECT(object)->ref_count; }

TEST(Ref, CopiesAndMovesKeepOneReferencePerHolder) {
  auto* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  Watched watched(object);
  {
    auto first = Ref<GObject>::adopt(object);
    {
      Ref<GObject> copy = first;
      EXPECT_EQ(references(object), 2u);
      Ref<GObject> assigned;
      assigned = copy;
      EXPECT_EQ(references(object), 3u);
    }
    EXPECT_EQ(references(object), 1u);
    Ref<GObject> moved = std::move(first);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(references(object), 1u);
    moved = Ref<GObject>();
    EXPECT_EQ(watched.object, nullptr);
  }
}

TEST(Ref, ShareTakesOverAFloatingReferenceAndAddsToAnOwnedOne) {
  auto* floating = g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr);
  Watched watched(floating);
  {
    auto held = Ref<GInitiallyUnowned>::share(static_cast<GInitiallyUnowned*>(floating));
    EXPECT_FALSE(g_object_is_floating(floating));
    EXPECT_EQ(references(floating), 1u);
    {
      auto again = Ref<GInitiallyUnowned>::share(held);
      EXPECT_EQ(references(floating), 2u);
    }
    EXPECT_EQ(references(floating), 1u);
  }
  EXPECT_EQ(watched.object, nullptr);
}

struct Counted {
  static constexpr char kObjectKey[] = "pellora-test-counted";
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() { --alive; }
  int value = 0;
};

TEST(Record, IsMadeOnceAndGoesWithItsObject) {
  gpointer object = g_object_new(G_TYPE_OBJECT, nullptr);
  EXPECT_EQ(find_record<Counted>(object), nullptr);
  record_of<Counted>(object).value = 7;
  EXPECT_EQ(record_of<Counted>(object).value, 7);
  EXPECT_EQ(find_record<Counted>(object), &record_of<Counted>(object));
  EXPECT_EQ(Counted::alive, 1);
  g_object_unref(object);
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
}  // namespace pellora::platform::gtk
