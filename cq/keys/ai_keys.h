#pragma once
// The user's AI service keys in the Secret Service, one entry per account
// under its target name. A key's value is never logged or shown: only its
// length. A scripted run keeps its keys under separate target names.
#include <string>

namespace dravkit {

// "CadrellQuor/" + account, or "CadrellQuor.automation/" + account in a
// scripted run.
std::string aiKeyTarget(const std::string& account);
// "com.pm.cadrell", with ".automation" in a scripted run (for log lines).
std::string aiKeyService();

// A missing key reads as success with an empty value.
bool readAiKey(const std::string& account, std::string& value, std::string& error);
// Always the interactive run's key, also in a scripted run.
bool readUserAiKey(const std::string& account, std::string& value, std::string& error);
bool hasAiKey(const std::string& account);
// Empty on success, else the error text.
std::string writeAiKey(const std::string& account, const std::string& key);

// Store or remove a key, read it back and word the outcome; `source` names
// who asked ("Settings > AI", "--ai-key-set", "--ai-key-remove").
std::string storeAiKey(const std::string& account, const std::string& key, const std::string& source,
                       bool& stored);
std::string removeAiKey(const std::string& account, const std::string& source, bool& removed);
std::string aiKeyStatusText(const std::string& account);

// One credential of the user's keyring under a target name and account,
// for any kind of service key. A missing key reads as success with an empty
// value; clearing a missing key succeeds. The others answer the error text,
// empty on success.
bool readCredential(const std::string& target, const std::string& account, std::string& value, std::string& error);
std::string writeCredential(const std::string& target, const std::string& account, const std::string& key);
std::string clearCredential(const std::string& target, const std::string& account);

// "Secret Service error N" and, when there is one, ": " and the text without
// its trailing line ends and blanks.
std::string credentialErrorText(unsigned code, const std::string& text);

} // namespace dravkit
