/*
 * Maps each failure kind to a fixed name spelled like its enumerator, which HttpFailure::text()
 * puts in brackets.
 */
#include "app/net/http_failure_kind.h"

std::string httpFailureKindName(HttpFailureKind kind) {
    switch (kind) {
        case HttpFailureKind::connectionTimeout:
            return "connectionTimeout";
        case HttpFailureKind::sendTimeout:
            return "sendTimeout";
        case HttpFailureKind::receiveTimeout:
            return "receiveTimeout";
        case HttpFailureKind::badCertificate:
            return "badCertificate";
        case HttpFailureKind::badResponse:
            return "badResponse";
        case HttpFailureKind::cancelled:
            return "cancelled";
        case HttpFailureKind::connectionError:
            return "connectionError";
        case HttpFailureKind::unknown:
            return "unknown";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}
