#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/models/counter_sample.h"

// What the dashboard says after the host has followed a change of the machine's network under
// the tunnel (a new default route: Wi-Fi to cable, a new lease). Recovery is often quicker than
// the counters poll, so the change is told from the host's count of the changes it followed,
// not from a gap in the counters. "re-establishing" until something comes back through the
// tunnel after the change, then "re-established" for a short while; a change that brings
// nothing back is left to the health rule after a while, as an idle tunnel gets no answers.
class NetworkChangeNote {
public:
    using Clock = CounterSample::Clock;

    // How long "re-established" stays, from the answer that first showed traffic back.
    static constexpr std::chrono::seconds kShownFor{10};
    // How long "re-establishing" stays while nothing comes back.
    static constexpr std::chrono::seconds kWaitAtMost{30};

    static constexpr char kReestablishing[] = "Network changed: re-establishing the tunnel";
    static constexpr char kReestablished[] = "Network changed: tunnel re-established";

    // At each counters answer of the connection; changes is the host's count since the tunnel
    // came up (none when the host does not tell, or follows changes by itself).
    void take(const CounterSample& sample, std::optional<std::int64_t> changes);
    // A new connection: its tunnel counts from 0 again.
    void reset() { *this = NetworkChangeNote(); }
    const std::optional<std::string>& text() const { return _text; }

private:
    std::int64_t _changesSeen = 0;
    std::optional<Clock::time_point> _changedAt;  // the answer that showed the change
    std::int64_t _bytesDownAtChange = 0;
    std::optional<Clock::time_point> _backAt;  // the answer that first showed traffic back
    std::optional<std::string> _text;
};
