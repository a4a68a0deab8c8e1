#pragma once

#include <memory>
#include <string>

#include <QCoro/QCoroTask>

// The system's secret store as the client uses it: one secret, the refresh token of a user who
// chose to stay signed in (the Secret Service on Linux, the Credential Manager on Windows).
// Never a file: without a store every operation answers `unavailable`.
class TokenVault {
public:
    enum class Status {
        ok,           // done; a read found a token
        notFound,     // a read found none (a delete of nothing is ok)
        unavailable,  // no store, a locked one that stayed locked, or an error: see problem
    };
    struct Answer {
        Status status = Status::unavailable;
        std::string token;    // a read's token; empty otherwise
        std::string problem;  // why it was unavailable, for the log
    };

    virtual ~TokenVault() = default;

    virtual QCoro::Task<Answer> read() = 0;
    virtual QCoro::Task<Answer> write(std::string token) = 0;
    virtual QCoro::Task<Answer> erase() = 0;

    // The store of the user running this program, for this platform; none where the build
    // has no secret-store library.
    static std::shared_ptr<TokenVault> forCurrentUser();
};
