#pragma once

#include <chrono>
#include <optional>

#include "app/models/counter_sample.h"

// What the client does about a tunnel that was up when the machine went to sleep, judged at
// each look at the tunnel after the resume.
enum class ResumeAction {
    wait,             // look again: the handshake may still come back
    nothing,          // the tunnel is fine, or the host gives nothing to judge by
    reapplyEndpoint,  // the handshake is stale: set the endpoint again, then wait for it
    reconnect,        // no handshake came back in time: connect to the same server again
};

// One look at the tunnel after a resume.
struct ResumeCheck {
    using Clock = CounterSample::Clock;

    Clock::time_point resumedAt;
    Clock::time_point now;
    // As the counters answer gave it: none when the host does not report it, the epoch
    // itself while there has been no handshake.
    std::optional<Clock::time_point> latestHandshake;
    bool endpointReapplied = false;  // and the host said it was done
};

class ResumeRule {
public:
    using Clock = ResumeCheck::Clock;

    // The first look comes this soon after the resume, and the next ones as often.
    static constexpr std::chrono::seconds kCheckEvery{2};
    // How long a re-applied endpoint gets to bring a handshake back before the client
    // reconnects, counted from the resume.
    static constexpr std::chrono::seconds kHandshakeBackWithin{10};

    static ResumeAction decide(const ResumeCheck& check);

    // Whether the handshake still carries traffic: WireGuard refuses a session's keys once
    // they are older than this (REJECT_AFTER_TIME).
    static bool handshakeCurrent(const ResumeCheck& check);
};
