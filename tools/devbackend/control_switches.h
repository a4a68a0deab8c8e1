#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quillmere::devbackend {

// Misbehaviour that tests queue for the next requests of a path.
struct SwitchAction {
    enum class Kind {
        Status,        // answer the given status and body
        Unauthorized,  // answer 401 as for a rejected token
        Delay,         // wait, then answer normally
        Close,         // drop the connection without answering
    };
    Kind kind = Kind::Status;
    int status = 200;
    // JSON to send; a JSON string is sent as plain text; none sends an empty body.
    std::optional<nlohmann::ordered_json> body;
    std::chrono::milliseconds delay{0};
};

class ControlSwitches {
public:
    static constexpr int kMaxDelayMs = 600000;
    static constexpr int kMaxTimes = 1000;

    // Reads a /__control/next body and queues it; gives an error text on bad input.
    std::optional<std::string> queueFromJson(const nlohmann::ordered_json& request);

    void queue(const std::string& path, SwitchAction action, int times);
    // The action for the next request of path, if one is queued; consumes one use.
    std::optional<SwitchAction> take(const std::string& path);
    void reset();

private:
    struct Queued {
        SwitchAction action;
        int remaining;
    };

    static std::optional<SwitchAction> parseAction(const nlohmann::ordered_json& request,
                                                   std::string& error);

    std::mutex _mutex;
    std::map<std::string, std::deque<Queued>> _queues;
};

}  // namespace quillmere::devbackend
