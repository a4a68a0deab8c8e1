/*
 * Builds a server entry from JSON, lenient about texts and strict about the load. textOr accepts
 * any kind of value and fills in a fallback, while loadOf takes only a number or null and clamps
 * numbers beyond the signed 64-bit range. fromJson checks for an object first, since both helpers
 * look up keys in it.
 */
#include "app/models/vpn_server.h"

#include <cmath>
#include <limits>
#include <utility>

#include "app/models/json_text.h"
#include "app/models/type_error.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kDefaultName = "Unknown";

// The text of a key's value, or the fallback when the key is absent or null.
std::string textOr(const Json& object, const char* key, const char* fallback) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return fallback;
    }
    return JsonText::toText(*it);
}

std::int64_t truncateReal(double value) {
    // Out-of-range reals saturate instead of overflowing the conversion.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const double cut = std::trunc(value);
    // As a double this literal rounds up to 2^63, one past the maximum, so >= is needed: casting
    // 2^63 itself would be undefined. 1e19 gives the maximum, and -3.7 passes both tests and gives
    // -3.
    if (cut >= 9223372036854775807.0) {
        return kMax;
    }
    if (cut <= -9223372036854775808.0) {
        return kMin;
    }
    return static_cast<std::int64_t>(cut);
}

std::int64_t loadOf(const Json& object) {
    const auto it = object.find("load");
    if (it == object.end() || it->is_null()) {
        return 0;
    }
    // Must come before the signed test, because is_number_integer is also true for unsigned values
    // and a large one read as signed would turn negative.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return value > kMax ? std::numeric_limits<std::int64_t>::max()
                            : static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    if (it->is_number_float()) {
        return truncateReal(it->get<double>());
    }
    throw TypeError(std::string("server \"load\" must be a number or null, not ") +
                    it->type_name() + " (" + JsonText::logText(*it) + ")");
}

}  // namespace

VpnServer::VpnServer(std::string id, std::string name, std::string country, std::int64_t load)
    : _id(std::move(id)), _name(std::move(name)), _country(std::move(country)), _load(load) {}

VpnServer VpnServer::fromJson(const Json& object) {
    if (!object.is_object()) {
        throw TypeError(std::string("server entry must be an object, not ") + object.type_name());
    }
    // Read before the texts, so a bad load throws before they are converted.
    const std::int64_t load = loadOf(object);
    return VpnServer(textOr(object, "id", ""), textOr(object, "name", kDefaultName),
                     textOr(object, "country", ""), load);
}
