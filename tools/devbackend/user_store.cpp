/*
 * Keeps password hashes by lower-cased email and checks sign-ins against them. fromFile builds a
 * whole store or throws, so a caller never gets half a list. add, verify and contains pass the
 * email through normalize, which is what lets one spelling find another.
 */
#include "user_store.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace quillmere::devbackend {

UserStore::UserStore() : _decoy(PasswordHash::create("decoy")) {}

UserStore UserStore::fromFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot read users file " + file.string());
    }
    // With exceptions off, broken JSON comes back as a discarded value, which the next check
    // reports with the same error as a non-list.
    const auto doc = nlohmann::ordered_json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
        throw std::runtime_error("users file " + file.string() + " must hold a JSON list");
    }
    UserStore store;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const auto& entry = doc[i];
        const std::string where = "users file " + file.string() + ", entry " + std::to_string(i);
        if (!entry.is_object() || !entry.contains("email") || !entry["email"].is_string() ||
            entry["email"].get<std::string>().empty()) {
            throw std::runtime_error(where + ": \"email\" must be a non-empty text");
        }
        std::string error;
        auto hash = PasswordHash::fromJson(entry, error);
        if (!hash) {
            throw std::runtime_error(where + ": " + error);
        }
        store.add(entry["email"].get<std::string>(), std::move(*hash));
    }
    return store;
}

void UserStore::add(std::string_view email, PasswordHash hash) {
    // A later entry for the same email replaces the earlier one, also when only letter case
    // differs.
    _users.insert_or_assign(normalize(email), std::move(hash));
}

bool UserStore::verify(std::string_view email, std::string_view password) const {
    const auto it = _users.find(normalize(email));
    if (it == _users.end()) {
        // The result is dropped: even the decoy's own password must not sign in an unknown user.
        _decoy.verify(password);
        return false;
    }
    return it->second.verify(password);
}

bool UserStore::contains(std::string_view email) const {
    return _users.count(normalize(email)) > 0;
}

std::string UserStore::normalize(std::string_view email) {
    std::string out(email);
    // std::tolower is undefined for negative char values, hence the unsigned char parameter.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace quillmere::devbackend
