#pragma once

#include <string>

// What went wrong with a backend request, in the order the user-facing texts check them.
enum class HttpFailureKind {
    connectionTimeout,  // no connection within the connect time-out
    sendTimeout,        // never produced: requests have no send time-out
    receiveTimeout,     // no answer data within the receive time-out, or no whole answer by the
                        // deadline
    badCertificate,     // the server's TLS certificate was rejected
    badResponse,        // an answer arrived with a status outside 200-299
    cancelled,          // the client cancelled the request
    connectionError,    // the connection failed or broke (refused, reset, host not found)
    unknown,            // anything else, including a client set-up problem or an oversized answer
};

// The kind's name as failure records write it, e.g. "connectionTimeout".
std::string httpFailureKindName(HttpFailureKind kind);
