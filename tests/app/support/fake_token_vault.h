#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/async/sleep_for.h"
#include "app/secrets/token_vault.h"

// A secret store in memory for the sign-in tests: it holds at most one token, answers after a
// turn of the event loop like the real one, and can be made unavailable. The real store is
// tested against gnome-keyring on a private bus.
class FakeTokenVault : public TokenVault {
public:
    std::optional<std::string> held;
    bool unavailable = false;
    std::vector<std::string> calls;  // "read", "write", "erase", in order

    QCoro::Task<Answer> read() override {
        co_await settle("read");
        if (unavailable) {
            co_return failed();
        }
        co_return held ? Answer{Status::ok, *held, {}} : Answer{Status::notFound, {}, {}};
    }

    QCoro::Task<Answer> write(std::string token) override {
        co_await settle("write");
        if (unavailable) {
            co_return failed();
        }
        held = std::move(token);
        co_return Answer{Status::ok, {}, {}};
    }

    QCoro::Task<Answer> erase() override {
        co_await settle("erase");
        if (unavailable) {
            co_return failed();
        }
        held.reset();
        co_return Answer{Status::ok, {}, {}};
    }

private:
    QCoro::Task<> settle(const char* call) {
        calls.emplace_back(call);
        co_await sleepFor(std::chrono::milliseconds(0));
    }

    static Answer failed() { return {Status::unavailable, {}, "no Secret Service on the bus"}; }
};
