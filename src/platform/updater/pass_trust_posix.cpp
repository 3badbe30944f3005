#include <gio/gio.h>
#include <malloc.h>

#include "platform/updater/pass_trust.h"

namespace pellora::platform::updater {
namespace {

// The class of the backend's own system store. GIO names only the class of its file stores; the
// system store is the class they derive from, which reads the system's anchors when it is made
// without a file. Anything else found there is not used, and the shared store serves.
GType system_store_type(GTlsBackend* backend) {
  const GType file_type = g_tls_backend_get_file_database_type(backend);
  if (file_type == G_TYPE_INVALID) return G_TYPE_INVALID;
  const GType parent = g_type_parent(file_type);
  if (parent == G_TYPE_TLS_DATABASE || !g_type_is_a(parent, G_TYPE_TLS_DATABASE) ||
      !g_type_is_a(parent, G_TYPE_INITABLE) || G_TYPE_IS_ABSTRACT(parent)) {
    return G_TYPE_INVALID;
  }
  return parent;
}

}  // namespace

PassTrust::PassTrust() {
  GTlsBackend* backend = g_tls_backend_get_default();
  if (!backend || !g_tls_backend_supports_tls(backend)) return;
  const GType type = system_store_type(backend);
  if (type == G_TYPE_INVALID) return;
  auto* store = static_cast<GTlsDatabase*>(g_initable_new(type, nullptr, nullptr, nullptr));
  if (!store) return;
  // Made the default, it also serves the connections whose own store is set only after they are
  // made (libsoup's), which would otherwise have the backend build and keep its shared one.
  g_tls_backend_set_default_database(backend, store);
  store_ = store;
}

PassTrust::~PassTrust() {
  if (!store_) return;
  g_tls_backend_set_default_database(g_tls_backend_get_default(), nullptr);
  g_object_unref(store_);
}

void return_freed_memory() { malloc_trim(0); }

}  // namespace pellora::platform::updater
