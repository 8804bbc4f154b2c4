// The keyring through libsecret in its module beside the executable, and the symbols SecretServiceKeychain
// looks up: with gio and gcrypt below it, libsecret costs a resting app a megabyte it has no use for.
#include <libsecret/secret.h>

#include <memory>
#include <mutex>

#include "Foundation/Crypto.hpp"
#include "Platform/Keychain.hpp"

namespace tarnwick::platform {

namespace {

const SecretSchema* vaultItemSchema() {
    // The generic schema, so the keyring's own tools find the item by its attributes.
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        { { "service", SECRET_SCHEMA_ATTRIBUTE_STRING }, { "account", SECRET_SCHEMA_ATTRIBUTE_STRING }, { nullptr, {} } },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

GHashTable* itemAttributes(const std::string& service, const std::string& account) {
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup("service"), g_strdup(service.c_str()));
    g_hash_table_insert(attributes, g_strdup("account"), g_strdup(account.c_str()));
    return attributes;
}

std::int32_t statusOf(GError* error) {
    std::int32_t s = keychainStatus::missingEntitlement;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) s = keychainStatus::userCanceled;
    else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) s = keychainStatus::interactionNotAllowed;
    g_error_free(error);
    return s;
}

// The service on the session bus, or the error why there is none.
SecretService* openService(GError** error) {
    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error);
}

// The data-protection store alone: the wrapper answers for the file-based one.
class LibsecretKeychain final : public Keychain {
public:
    KeychainCopyResult copyData(KeychainStore, const std::string& service, const std::string& account) override {
        std::lock_guard lock(m_mutex);
        GError* error = nullptr;
        SecretService* proxy = openService(&error);
        if (!proxy) return { statusOf(error), std::nullopt };
        GHashTable* attributes = itemAttributes(service, account);
        SecretValue* value = secret_service_lookup_sync(proxy, vaultItemSchema(), attributes, nullptr, &error);
        g_hash_table_unref(attributes);
        g_object_unref(proxy);
        if (error) return { statusOf(error), std::nullopt };
        if (!value) return { keychainStatus::itemNotFound, std::nullopt };
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        Bytes data(reinterpret_cast<const std::uint8_t*>(bytes), reinterpret_cast<const std::uint8_t*>(bytes) + length);
        secret_value_unref(value);
        return { keychainStatus::success, std::move(data) };
    }
    std::int32_t probe(KeychainStore store, const std::string& service, const std::string& account) override {
        auto copied = copyData(store, service, account);
        if (copied.data) crypto::wipe(*copied.data);
        return copied.status;
    }
    std::int32_t update(KeychainStore, const std::string& service, const std::string& account, const Bytes& data, bool) override {
        return this->store(service, account, data, "tarnwick Passwords");
    }
    std::int32_t add(KeychainStore, const std::string& service, const std::string& account, const Bytes& data, bool,
                     const std::string& label) override {
        return this->store(service, account, data, label);
    }
    std::int32_t remove(KeychainStore, const std::string& service, const std::string& account) override {
        std::lock_guard lock(m_mutex);
        GError* error = nullptr;
        SecretService* proxy = openService(&error);
        if (!proxy) return statusOf(error);
        GHashTable* attributes = itemAttributes(service, account);
        const gboolean removed = secret_service_clear_sync(proxy, vaultItemSchema(), attributes, nullptr, &error);
        g_hash_table_unref(attributes);
        g_object_unref(proxy);
        if (error) return statusOf(error);
        return removed ? keychainStatus::success : keychainStatus::itemNotFound;
    }
    bool canRequireUserPresence() const override { return false; }
    bool itemsReadableByOtherPrograms() const override { return true; }

private:
    std::int32_t store(const std::string& service, const std::string& account, const Bytes& data, const std::string& label) {
        std::lock_guard lock(m_mutex);
        GError* error = nullptr;
        SecretService* proxy = openService(&error);
        if (!proxy) return statusOf(error);
        GHashTable* attributes = itemAttributes(service, account);
        SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(data.data()), static_cast<gssize>(data.size()),
                                              "application/octet-stream");
        const gboolean stored = secret_service_store_sync(proxy, vaultItemSchema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                          label.c_str(), value, nullptr, &error);
        secret_value_unref(value);
        g_hash_table_unref(attributes);
        g_object_unref(proxy);
        if (!stored) return error ? statusOf(error) : keychainStatus::missingEntitlement;
        return keychainStatus::success;
    }
    std::mutex m_mutex;
};

}  // namespace

}

extern "C" __attribute__((visibility("default"))) void tarnwickMakeKeychain(std::shared_ptr<tarnwick::platform::Keychain>* out) {
    *out = std::make_shared<tarnwick::platform::LibsecretKeychain>();
}

extern "C" __attribute__((visibility("default"))) void tarnwickReconnectKeychainForTesting() {
    secret_service_disconnect();
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    }
}
