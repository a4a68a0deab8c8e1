/*
 * Queues scripted misbehaviour per request path and hands it out one request at a time. A JSON
 * request is checked field by field, parseAction turns it into an action and queue appends that to
 * its path's list; take then reads the front of the list and uses up one of its repetitions. The
 * lists sit in one map behind one mutex, so queueing, taking and resetting may happen on different
 * threads. Checking ends before the lock is taken, so a rejected request leaves the lists as they
 * were.
 */
#include "control_switches.h"

#include <algorithm>

namespace quillmere::devbackend {

namespace {

// Gives nullopt for a missing key and for anything but a JSON integer, so 3.0 and "3" both fail.
// Clamping comes before the cast so that a large number cannot wrap into an accepted range:
// 5000000000 becomes 1073741824 and -7 becomes -1, and both then fail the callers' range checks.
std::optional<int> intField(const nlohmann::ordered_json& request, const char* key) {
    const auto it = request.find(key);
    if (it == request.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return static_cast<int>(std::clamp<long long>(it->get<long long>(), -1, 1LL << 30));
}

}  // namespace

std::optional<std::string> ControlSwitches::queueFromJson(const nlohmann::ordered_json& request) {
    if (!request.is_object()) {
        return "the body must be a JSON object";
    }
    const auto path = request.find("path");
    // The order of the tests matters: get needs a text, and front() needs a text that is not
    // empty.
    if (path == request.end() || !path->is_string() || path->get<std::string>().empty() ||
        path->get<std::string>().front() != '/') {
        return "\"path\" must be a text beginning with \"/\"";
    }
    int times = 1;
    if (request.contains("times")) {
        const auto value = intField(request, "times");
        if (!value || *value < 1 || *value > kMaxTimes) {
            return "\"times\" must be an integer from 1 to " + std::to_string(kMaxTimes);
        }
        times = *value;
    }
    std::string error;
    auto action = parseAction(request, error);
    if (!action) {
        return error;
    }
    queue(path->get<std::string>(), std::move(*action), times);
    return std::nullopt;
}

void ControlSwitches::queue(const std::string& path, SwitchAction action, int times) {
    std::lock_guard lock(_mutex);
    _queues[path].push_back({std::move(action), times});
}

std::optional<SwitchAction> ControlSwitches::take(const std::string& path) {
    std::lock_guard lock(_mutex);
    const auto it = _queues.find(path);
    if (it == _queues.end() || it->second.empty()) {
        return std::nullopt;
    }
    Queued& front = it->second.front();
    // Copied, not referenced, because pop_front below destroys the queued entry.
    SwitchAction action = front.action;
    // An action queued with times 2 stays at the front after the first take (1 left) and goes with
    // the second (0 left). The emptied list stays in the map, which is why take also tests for an
    // empty one.
    if (--front.remaining <= 0) {
        it->second.pop_front();
    }
    return action;
}

void ControlSwitches::reset() {
    std::lock_guard lock(_mutex);
    _queues.clear();
}

std::optional<SwitchAction> ControlSwitches::parseAction(const nlohmann::ordered_json& request,
                                                         std::string& error) {
    const auto kind = request.find("action");
    if (kind == request.end() || !kind->is_string()) {
        error = "\"action\" must be one of status, unauthorized, delay, close";
        return std::nullopt;
    }
    const std::string name = kind->get<std::string>();
    SwitchAction action;
    if (name == "status") {
        const auto status = intField(request, "status");
        if (!status || *status < 200 || *status > 599) {
            error = "\"status\" must be an integer from 200 to 599";
            return std::nullopt;
        }
        action.kind = SwitchAction::Kind::Status;
        action.status = *status;
        // Without a "body" key the optional stays unset, which means an empty answer.
        if (const auto body = request.find("body"); body != request.end()) {
            action.body = *body;
        }
    } else if (name == "unauthorized") {
        action.kind = SwitchAction::Kind::Unauthorized;
        action.status = 401;
    } else if (name == "delay") {
        const auto delay = intField(request, "delay_ms");
        if (!delay || *delay < 0 || *delay > kMaxDelayMs) {
            error = "\"delay_ms\" must be an integer from 0 to " + std::to_string(kMaxDelayMs);
            return std::nullopt;
        }
        action.kind = SwitchAction::Kind::Delay;
        action.delay = std::chrono::milliseconds(*delay);
    } else if (name == "close") {
        action.kind = SwitchAction::Kind::Close;
    } else {
        error = "\"action\" must be one of status, unauthorized, delay, close";
        return std::nullopt;
    }
    return action;
}

}  // namespace quillmere::devbackend
