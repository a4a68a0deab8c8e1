#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "app/models/vpn_server.h"

// The servers of a "/servers" answer in the backend's order: a bare list, or an object holding
// the list under "servers", "data" or "results"; none when the body holds no list. Throws
// TypeError for a list that is not a list or an entry that is not a valid server.
std::vector<VpnServer> vpnServersFromJson(const nlohmann::ordered_json& body);
