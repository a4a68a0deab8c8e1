#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// One entry of the server catalogue.
class VpnServer {
public:
    VpnServer(std::string id, std::string name, std::string country, std::int64_t load);

    // id, name and country take any JSON value as text; load must be a number or null
    // (a real is cut toward zero). Throws TypeError for any other load, or when the entry
    // is not an object.
    static VpnServer fromJson(const nlohmann::ordered_json& object);

    const std::string& id() const { return _id; }
    const std::string& name() const { return _name; }
    const std::string& country() const { return _country; }
    // A percentage.
    std::int64_t load() const { return _load; }

    bool operator==(const VpnServer&) const = default;

private:
    std::string _id;
    std::string _name;
    std::string _country;
    std::int64_t _load;
};
