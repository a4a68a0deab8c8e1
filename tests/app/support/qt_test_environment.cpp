#include <memory>

#include <gtest/gtest.h>
#include <QCoreApplication>

namespace {

// One application object for the whole test program: coroutines, timers and network replies
// need an event loop.
class QtTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (QCoreApplication::instance() == nullptr) {
            _app = std::make_unique<QCoreApplication>(_argc, _argv);
        }
    }
    void TearDown() override { _app.reset(); }

private:
    int _argc = 1;
    char _name[16] = "quillmere-test";
    char* _argv[2] = {_name, nullptr};
    std::unique_ptr<QCoreApplication> _app;
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new QtTestEnvironment);

}  // namespace
