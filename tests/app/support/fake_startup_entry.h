#pragma once

#include <memory>
#include <string>

#include "app/startup/startup_entry.h"

// A startup entry in memory; `refuse` makes every change fail. The state is shared, so a test
// keeps a handle after handing the entry to a store.
struct FakeStartupState {
    bool registered = false;
    bool refuse = false;
};

class FakeStartupEntry : public StartupEntry {
public:
    explicit FakeStartupEntry(std::shared_ptr<FakeStartupState> state) : _state(std::move(state)) {}

    bool isRegistered() const override { return _state->registered; }
    bool setRegistered(bool registered, std::string& error) override {
        if (_state->refuse) {
            error = "refused by the test";
            return false;
        }
        _state->registered = registered;
        return true;
    }

private:
    std::shared_ptr<FakeStartupState> _state;
};
