#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "tests/app/support/dev_backend.h"

// A suite run against one reference backend: started once for the suite, its switches and
// request record cleared before every test. Suites with more shared state chain their own
// hooks to these.
class DevBackendTest : public testing::Test {
protected:
    static void SetUpTestSuite() { backend = std::make_unique<DevBackend>(); }
    static void TearDownTestSuite() { backend.reset(); }

    void SetUp() override {
        ASSERT_TRUE(backend->ready()) << backend->problem();
        backend->reset();
    }

    static inline std::unique_ptr<DevBackend> backend;
};
