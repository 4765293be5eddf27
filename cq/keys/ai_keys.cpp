#include "cq/keys/ai_keys.h"

#include "dravkit/automation.h"
#include "dravkit/log.h"

#include <libsecret/secret.h>

namespace dravkit {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {
        "com.pm.cadrell.ServiceKey",
        SECRET_SCHEMA_NONE,
        {
            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

std::string errorText(GError* error) {
    std::string text = error->message ? error->message : "";
    // Without a session bus or a Secret Service, say so plainly.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        text = "no Secret Service is reachable (" + text + ")";
    std::string out = credentialErrorText(unsigned(error->code), text);
    g_error_free(error);
    return out;
}

} // namespace

bool readCredential(const std::string& target, const std::string& account, std::string& value, std::string& error) {
    value.clear();
    GError* err = nullptr;
    SecretValue* secret = secret_password_lookup_binary_sync(schema(), nullptr, &err, "target", target.c_str(),
                                                             "account", account.c_str(), nullptr);
    if (err) {
        error = errorText(err);
        if (secret) secret_value_unref(secret);
        return false;
    }
    if (secret) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(secret, &length);
        if (bytes && length > 0) value.assign(bytes, length);
        secret_value_unref(secret);
    }
    return true;
}

std::string writeCredential(const std::string& target, const std::string& account, const std::string& key) {
    SecretValue* secret = secret_value_new(key.data(), gssize(key.size()), "text/plain");
    GError* err = nullptr;
    gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, target.c_str(), secret,
                                                    nullptr, &err, "target", target.c_str(), "account",
                                                    account.c_str(), nullptr);
    secret_value_unref(secret);
    if (err) return errorText(err);
    if (!ok) return credentialErrorText(0, "the key was not stored");
    return {};
}

std::string clearCredential(const std::string& target, const std::string& account) {
    GError* err = nullptr;
    // FALSE without an error means there was no key: that is success too.
    secret_password_clear_sync(schema(), nullptr, &err, "target", target.c_str(), "account", account.c_str(),
                               nullptr);
    return err ? errorText(err) : std::string();
}

std::string credentialErrorText(unsigned code, const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    std::string out = "Secret Service error " + std::to_string(code);
    if (!t.empty()) out += ": " + t;
    return out;
}

std::string aiKeyTarget(const std::string& account) {
    return (isAutomationInstance() ? "CadrellQuor.automation/" : "CadrellQuor/") + account;
}

std::string aiKeyService() { return isAutomationInstance() ? "com.pm.cadrell.automation" : "com.pm.cadrell"; }

bool readAiKey(const std::string& account, std::string& value, std::string& error) {
    return readCredential(aiKeyTarget(account), account, value, error);
}

bool readUserAiKey(const std::string& account, std::string& value, std::string& error) {
    return readCredential("CadrellQuor/" + account, account, value, error);
}

bool hasAiKey(const std::string& account) {
    std::string value, error;
    return readAiKey(account, value, error) && !value.empty();
}

std::string writeAiKey(const std::string& account, const std::string& key) {
    return writeCredential(aiKeyTarget(account), account, key);
}

std::string storeAiKey(const std::string& account, const std::string& key, const std::string& source,
                       bool& stored) {
    stored = false;
    std::string outcome;
    std::string error = writeAiKey(account, key);
    if (!error.empty()) {
        outcome = "not stored: " + error;
    } else {
        std::string value, readError;
        if (!readAiKey(account, value, readError)) outcome = "stored, but not read back: " + readError;
        else if (value == key) {
            stored = true;
            outcome = "stored in the keychain, read back the same";
        } else if (value.empty()) {
            outcome = "stored, but not found again";
        } else {
            outcome = "stored, but read back different";
        }
    }
    logMessage("ai", "Settings > AI: Save (%s): %s's key (%zu characters) under service %s, account %s: %s",
               source.c_str(), account.c_str(), key.size(), aiKeyService().c_str(), account.c_str(),
               outcome.c_str());
    return outcome;
}

std::string removeAiKey(const std::string& account, const std::string& source, bool& removed) {
    removed = false;
    std::string outcome;
    std::string error = clearCredential(aiKeyTarget(account), account);
    if (!error.empty()) {
        outcome = "not removed: " + error;
    } else {
        std::string value, readError;
        if (!readAiKey(account, value, readError)) outcome = "removed, but the keychain could not be read again: " + readError;
        else if (!value.empty()) outcome = "still there after Remove";
        else {
            removed = true;
            outcome = "removed: no key in the keychain";
        }
    }
    logMessage("ai", "Settings > AI: Remove (%s): service %s, account %s: %s", source.c_str(),
               aiKeyService().c_str(), account.c_str(), outcome.c_str());
    return outcome;
}

std::string aiKeyStatusText(const std::string& account) {
    std::string value, error;
    if (!readAiKey(account, value, error)) return error;
    if (value.empty()) return "No key";
    return "A key is stored in the keychain (" + std::to_string(value.size()) + " characters)";
}

} // namespace dravkit
