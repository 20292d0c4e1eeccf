/*
 * Keeps keychain item data in the session's Secret Service through libsecret's blocking calls,
 * each secret addressed by four string attributes built from a Key. The store, lookup and clear
 * functions each build a fresh attribute table and pass the one shared schema. Each turns a GError
 * into a message text and frees the error. Data travels as binary SecretValues, so any byte
 * sequence goes in and comes back as given.
 */
#include "platform/keychain/SecretServiceStore.h"

// GLib names a structure member "signals", which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>
#include <memory>

namespace wyndlark::platform::security {

namespace {

// Built once as a function-local static, so the pointer handed to libsecret stays valid for the
// whole process; the entry with a null name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema value = {"app.wyndlark.sim.Keychain",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"root", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"keychain", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

struct TableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, TableDeleter>;

// The table frees both keys and values with g_free, so each insert hands it copies and the
// temporary UTF-8 buffers can go at once. All four attributes are always set, empty strings
// included.
Attributes attributes(const SecretServiceStore::Key& key) {
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    const auto insert = [&](const char* name, const QString& value) {
        g_hash_table_insert(table.get(), g_strdup(name), g_strdup(value.toUtf8().constData()));
    };
    insert("root", key.root);
    insert("keychain", key.keychain);
    insert("service", key.service);
    insert("account", key.account);
    return table;
}

// Takes ownership of the error and frees it. A null error, or one without a message, yields a
// fixed text instead.
QString taken(GError* error) {
    const QString text = error && error->message ? QString::fromUtf8(error->message)
                                                 : QStringLiteral("Secret Service failure");
    if (error) {
        g_error_free(error);
    }
    return text;
}

} // namespace

std::expected<void, QString> SecretServiceStore::store(const Key& key, const QString& label,
                                                       const QByteArray& data) {
    SecretValue* value =
        secret_value_new(data.constData(), data.size(), "application/octet-stream");
    GError* error = nullptr;
    // The temporary table from attributes(key) lives until the end of this full expression, so it
    // outlives the blocking call that reads it.
    const gboolean stored = secret_password_storev_binary_sync(
        schema(), attributes(key).get(), SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(),
        value, nullptr, &error);
    // Released before the result is checked, so the value is freed on both the success and the
    // failure path.
    secret_value_unref(value);
    if (!stored) {
        return std::unexpected(taken(error));
    }
    return {};
}

std::expected<std::optional<QByteArray>, QString> SecretServiceStore::lookup(const Key& key) {
    GError* error = nullptr;
    SecretValue* value =
        secret_password_lookupv_binary_sync(schema(), attributes(key).get(), nullptr, &error);
    // The error is checked before the value, because a null value alone cannot tell a failure from
    // a key with nothing stored.
    if (error) {
        return std::unexpected(taken(error));
    }
    if (!value) {
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to the SecretValue, so they are copied into the QByteArray before the value
    // is released.
    QByteArray data(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return data;
}

std::expected<void, QString> SecretServiceStore::clear(const Key& key) {
    GError* error = nullptr;
    // The call's boolean result is not used: clearing a key with nothing stored succeeds, and only
    // a GError makes it fail.
    secret_password_clearv_sync(schema(), attributes(key).get(), nullptr, &error);
    if (error) {
        return std::unexpected(taken(error));
    }
    return {};
}

} // namespace wyndlark::platform::security
