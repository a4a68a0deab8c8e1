#include "app/models/resume_rule.h"

#include "app/models/health_rule.h"

ResumeAction ResumeRule::decide(const ResumeCheck& check) {
    if (!check.latestHandshake || handshakeCurrent(check)) {
        return ResumeAction::nothing;
    }
    if (check.now - check.resumedAt >= kHandshakeBackWithin) {
        return ResumeAction::reconnect;
    }
    // Tried again at the next look when it failed: the network may still be coming up.
    return check.endpointReapplied ? ResumeAction::wait : ResumeAction::reapplyEndpoint;
}

bool ResumeRule::handshakeCurrent(const ResumeCheck& check) {
    return check.latestHandshake && *check.latestHandshake != Clock::time_point() &&
           check.now - *check.latestHandshake <= HealthRule::kHandshakeMaxAge;
}
