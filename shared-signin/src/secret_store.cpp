// The shared sign-in item in the desktop Secret Service, through libsecret.
// Lookups match only service, username and target, so that an item written by
// any of the platform's applications (or by another client) is the same item.
#include "shared-signin/src/secret_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

#include "shared-signin/build_settings.hpp"
#include "shared-signin/src/text.hpp"

namespace vorlu::signin {
namespace {

constexpr const char* kApplicationMarker = "vorlu-desktop-signin";
constexpr const char* kContentType = "text/plain";
constexpr std::string_view kNotText = "the stored secret is not UTF-8 text";
constexpr std::string_view kLocked = "the secret store kept the item locked";
constexpr std::string_view kUnknownFailure = "the secret store failed";

// Attribute names of the shared item. `application` is only written, never
// matched: the other applications write their own marker there.
const SecretSchema kSchema = {
    "vorlu.shared.signin",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

template <typename T, auto Release>
struct Releaser {
  void operator()(T* p) const { Release(p); }
};
using ErrorPtr = std::unique_ptr<GError, Releaser<GError, g_error_free>>;
using TablePtr = std::unique_ptr<GHashTable, Releaser<GHashTable, g_hash_table_unref>>;
using ValuePtr = std::unique_ptr<SecretValue, Releaser<SecretValue, secret_value_unref>>;
template <typename T>
using ObjectPtr = std::unique_ptr<T, Releaser<void, g_object_unref>>;

// A list of SecretItem references, as the search returns it.
struct ItemList {
  GList* head = nullptr;
  ItemList() = default;
  explicit ItemList(GList* l) : head(l) {}
  ~ItemList() { g_list_free_full(head, g_object_unref); }
  ItemList(ItemList&& other) noexcept : head(std::exchange(other.head, nullptr)) {}
  ItemList& operator=(ItemList&&) = delete;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
};

std::string message_of(const ErrorPtr& err) {
  return (err && err->message != nullptr) ? std::string(err->message)
                                          : std::string(kUnknownFailure);
}

}  // namespace

struct KeyringEntry::Impl {
  ObjectPtr<SecretService> service;
  KeyringIds ids;

  // The three matched attributes; the strings stay owned by `ids`.
  TablePtr lookup_attributes() const {
    TablePtr t(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(t.get(), const_cast<char*>("service"), const_cast<char*>(ids.service.c_str()));
    g_hash_table_insert(t.get(), const_cast<char*>("username"), const_cast<char*>(ids.account.c_str()));
    g_hash_table_insert(t.get(), const_cast<char*>("target"), const_cast<char*>(kKeyringTarget.data()));
    return t;
  }

  std::expected<ItemList, std::string> search(bool load_secrets) const {
    TablePtr attrs = lookup_attributes();
    GError* raw = nullptr;
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    GList* found = secret_service_search_sync(service.get(), &kSchema, attrs.get(), flags, nullptr, &raw);
    ErrorPtr err(raw);
    if (err) {
      g_list_free_full(found, g_object_unref);
      return std::unexpected(message_of(err));
    }
    return ItemList(found);
  }
};

KeyringIds keyring_ids() {
  return KeyringIds{std::string(build::signin_service), std::string(kSharedAccount)};
}

KeyringEntry::KeyringEntry(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KeyringEntry::~KeyringEntry() = default;
KeyringEntry::KeyringEntry(KeyringEntry&&) noexcept = default;
KeyringEntry& KeyringEntry::operator=(KeyringEntry&&) noexcept = default;

std::expected<KeyringEntry, std::string> keyring_entry(const KeyringIds& ids) {
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  ErrorPtr err(raw);
  if (service == nullptr || err) {
    if (service != nullptr) g_object_unref(service);
    return std::unexpected(message_of(err));
  }
  auto impl = std::make_unique<KeyringEntry::Impl>();
  impl->service.reset(service);
  impl->ids = ids;
  return KeyringEntry(std::move(impl));
}

std::expected<std::optional<std::string>, std::string> KeyringEntry::get_secret() {
  auto items = impl_->search(true);
  if (!items) return std::unexpected(std::move(items.error()));
  if (items->head == nullptr) return std::optional<std::string>{};
  auto* item = static_cast<SecretItem*>(items->head->data);
  ValuePtr value(secret_item_get_secret(item));
  if (!value) return std::unexpected(std::string(kLocked));
  gsize len = 0;
  const gchar* bytes = secret_value_get(value.get(), &len);
  std::string_view text(bytes != nullptr ? bytes : "", bytes != nullptr ? len : 0);
  if (!is_utf8(text)) return std::unexpected(std::string(kNotText));
  return std::optional<std::string>(std::string(text));
}

std::expected<void, std::string> KeyringEntry::set_secret(std::string_view text) {
  auto items = impl_->search(false);
  if (!items) return std::unexpected(std::move(items.error()));
  ValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), kContentType));
  GError* raw = nullptr;
  if (items->head != nullptr) {
    // The item may come from another application: keep it, replace its secret.
    auto* item = static_cast<SecretItem*>(items->head->data);
    secret_item_set_secret_sync(item, value.get(), nullptr, &raw);
  } else {
    TablePtr attrs = impl_->lookup_attributes();
    g_hash_table_insert(attrs.get(), const_cast<char*>("application"),
                        const_cast<char*>(kApplicationMarker));
    std::string label = "Shared sign-in: account " + impl_->ids.account + ", service " +
                        impl_->ids.service + ", target " + std::string(kKeyringTarget);
    secret_service_store_sync(impl_->service.get(), &kSchema, attrs.get(), SECRET_COLLECTION_DEFAULT,
                              label.c_str(), value.get(), nullptr, &raw);
  }
  ErrorPtr err(raw);
  if (err) return std::unexpected(message_of(err));
  return {};
}

std::expected<void, std::string> KeyringEntry::delete_item() {
  auto items = impl_->search(false);
  if (!items) return std::unexpected(std::move(items.error()));
  for (GList* l = items->head; l != nullptr; l = l->next) {
    GError* raw = nullptr;
    secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, &raw);
    ErrorPtr err(raw);
    if (err) return std::unexpected(message_of(err));
  }
  return {};
}

std::expected<void, std::string> keyring_set(const KeyringIds& ids, std::string_view json) {
  auto entry = keyring_entry(ids);
  if (!entry) return std::unexpected(std::move(entry.error()));
  return entry->set_secret(json);
}

std::expected<void, std::string> keyring_delete(const KeyringIds& ids) {
  auto entry = keyring_entry(ids);
  if (!entry) return std::unexpected(std::move(entry.error()));
  return entry->delete_item();
}

}  // namespace vorlu::signin
