#pragma once

// Whether a connected tunnel really carries traffic. Shown beside the connection state; it
// never changes that state.
enum class ConnectionHealth {
    good,         // traffic comes back, or there is nothing to tell
    noHandshake,  // the server has not completed a key exchange when it should have
    noTraffic,    // packets went into the tunnel and nothing came back
};

// The health's name as written in logs and shown in tests.
const char* toString(ConnectionHealth health);
