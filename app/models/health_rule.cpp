#include "app/models/health_rule.h"

#include <cstddef>

// The numbers, from WireGuard's timers (its protocol paper, section 6, and the kernel's
// messages.h):
//
// - Every tunnel we bring up has PersistentKeepalive = 25, and a peer sends such a keepalive as
//   soon as its interface is up, so the first handshake is tried at once and again every
//   REKEY_TIMEOUT (5 s). No handshake 15 s after connecting means three tries went unanswered.
// - A peer that sends (our keepalive alone does so every 25 s) starts a new handshake once the
//   session is REKEY_AFTER_TIME (120 s) old; after REJECT_AFTER_TIME (180 s) its keys are refused
//   on both sides. A latest handshake older than 180 s therefore means no handshake succeeded for
//   at least one full rekey cycle and nothing can pass the tunnel.
// - A peer that receives a data packet and has nothing to send back answers with a keepalive
//   within KEEPALIVE_TIMEOUT (10 s); if the sender's session needs a new handshake first, that
//   adds up to REKEY_TIMEOUT (5 s). So whatever we send, something comes back within 15 s from a
//   live server. If bytes went out at least 15 s ago, after the last time anything came in, and
//   nothing has come in since, the far side is not answering.
// - Our own persistent keepalive is never answered, so a growth of one bare keepalive (32 bytes
//   on the wire) is not counted as data sent; 15 s hold at most one of them.

ConnectionHealth HealthRule::judge(const std::deque<CounterSample>& samples,
                                   Clock::time_point connectedAt) {
    if (samples.empty()) {
        return ConnectionHealth::good;
    }
    if (handshakeMissing(samples.back(), connectedAt)) {
        return ConnectionHealth::noHandshake;
    }
    if (nothingCameBack(samples)) {
        return ConnectionHealth::noTraffic;
    }
    return ConnectionHealth::good;
}

bool HealthRule::handshakeMissing(const CounterSample& newest, Clock::time_point connectedAt) {
    if (!newest.latestHandshake) {
        return false;  // the host does not tell: nothing to judge by
    }
    if (*newest.latestHandshake == Clock::time_point()) {
        return newest.at - connectedAt >= kFirstHandshakeWithin;
    }
    return newest.at - *newest.latestHandshake > kHandshakeMaxAge;
}

bool HealthRule::nothingCameBack(const std::deque<CounterSample>& samples) {
    const CounterSample& newest = samples.back();
    // The start of the run of samples over which nothing was received.
    std::size_t quietFrom = samples.size() - 1;
    while (quietFrom > 0 && samples[quietFrom - 1].bytesDown == newest.bytesDown) {
        --quietFrom;
    }
    // The last sample old enough for an answer to whatever had been sent by then.
    std::size_t answerable = samples.size();
    for (std::size_t i = samples.size(); i-- > 0;) {
        if (newest.at - samples[i].at >= kAnswerWithin) {
            answerable = i;
            break;
        }
    }
    if (answerable == samples.size() || answerable <= quietFrom) {
        return false;
    }
    return samples[answerable].bytesUp - samples[quietFrom].bytesUp > kKeepaliveBytes;
}
