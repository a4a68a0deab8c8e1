#include <gtest/gtest.h>

#include "tests/app/support/task_runner.h"

namespace {

// The application object exists before the first test: coroutines, timers and network
// replies need an event loop.
class QtTestEnvironment : public testing::Environment {
public:
    void SetUp() override { ensureQtApplication(); }
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new QtTestEnvironment);

}  // namespace
