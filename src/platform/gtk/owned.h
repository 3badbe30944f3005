#pragma once
// Owners for what GLib hands out. A reference that ends with its scope is a g_autoptr or
// g_autofree local; these two are for what outlives a scope: members of records and what callbacks
// capture. Needs only GObject, so the web-process extension uses them too.
#include <glib-object.h>

#include <utility>

namespace pellora::platform::gtk {

// One reference to a GObject, given back when the holder goes. Copies take references of their
// own, so a holder may be captured by a std::function.
template <typename T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller owns: what GLib documents as "transfer full".
  static Ref adopt(T* object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }
  // A reference of our own to an object somebody else keeps alive ("transfer none"). A new
  // widget's floating reference is taken over instead, so a container it is put into later adds
  // its own and ours stays ours.
  static Ref share(T* object) {
    if (object) g_object_ref_sink(object);
    return adopt(object);
  }

  Ref(const Ref& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  operator T*() const { return object_; }  // NOLINT: handed to the C API as the object itself
  // The toolkit's cast and type-check macros (GTK_WIDGET(), G_IS_OBJECT() ...) start from this.
  explicit operator GTypeInstance*() const { return reinterpret_cast<GTypeInstance*>(object_); }

 private:
  T* object_ = nullptr;
};

// A record of ours that lives exactly as long as a GObject that GTK or the engine makes and
// finalizes on its own schedule (a content manager several web views share, a bar a click
// destroys, a download's row, a page in the web process), where nothing of ours has that lifetime:
// made on first use, deleted when the object is finalized. This is the backend's one use of
// object data; each record type names its key as `T::kObjectKey`, so two kinds never meet.
template <typename T>
T* find_record(gpointer object) {
  return static_cast<T*>(g_object_get_data(G_OBJECT(object), T::kObjectKey));
}

template <typename T>
T& record_of(gpointer object) {
  if (T* found = find_record<T>(object)) return *found;
  auto* made = new T();
  g_object_set_data_full(G_OBJECT(object), T::kObjectKey, made,
                         [](gpointer record) { delete static_cast<T*>(record); });
  return *made;
}

}  // namespace pellora::platform::gtk
