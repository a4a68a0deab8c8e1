/*
 * Lets engine tests find test app modules, build start-up settings and use the callback-based
 * messenger as if it were a blocking call. The blocking send runs the Qt event loop until the
 * reply callback has filled a local record, while the settings reach the C API as a struct of
 * borrowed pointers.
 */
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtTest/QTest>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmere_engine.h"

namespace quillmere::engine::test_support {

// In milliseconds. A wait ends as soon as its condition holds, so only a failing one takes the
// full 10 seconds.
inline constexpr int kWaitMs = 10000;

// Absolute path of a test app module built into "data" beside the test program.
inline std::string testAppPath(const std::string& fileName) {
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("data/") + QString::fromStdString(fileName))
        .toStdString();
}

struct SentReply {
    bool arrived = false;
    QuillmereReplyStatus status = QUILLMERE_REPLY_ANSWERED;
    std::vector<uint8_t> data;
};

// Sends and waits for the answer, running the event loop meanwhile.
inline std::optional<SentReply> sendAndWait(QuillmereMessenger* messenger,
                                            const std::string& channel,
                                            const std::vector<uint8_t>& data = {}) {
    SentReply reply;
    // Captures nothing, so it converts to the plain function pointer the C API takes; the reply is
    // reached through userData.
    const auto record = [](QuillmereReplyStatus status, const uint8_t* bytes, size_t size,
                           void* userData) {
        auto* target = static_cast<SentReply*>(userData);
        target->arrived = true;
        target->status = status;
        target->data.assign(bytes, bytes + size);
    };
    if (!QuillmereMessengerSend(messenger, channel.c_str(), data.data(), data.size(), record,
                                &reply)) {
        return std::nullopt;
    }
    if (!QTest::qWaitFor([&] { return reply.arrived; }, kWaitMs)) {
        return std::nullopt;
    }
    // A reply without a handler or with an abandoned answer also comes back as a value, so callers
    // have to check status.
    return reply;
}

// Start-up settings that own their strings.
struct TestSettings {
    std::string library;
    std::string entryPoint;
    std::string assets;
    std::vector<std::string> arguments{};

    // The result borrows from this object, which has to outlive it with its strings unchanged.
    // Another call refills _argv and can invalidate the argument pointers handed out before.
    QuillmereProjectSettings view() {
        _argv.clear();
        // Taken by reference, since c_str() of a loop copy would dangle after each round.
        for (const auto& argument : arguments) {
            _argv.push_back(argument.c_str());
        }
        QuillmereProjectSettings settings{};
        settings.assets_path = assets.c_str();
        settings.icu_data_path = "data/icudtl.dat";
        settings.app_library_path = library.c_str();
        settings.entry_point = entryPoint.c_str();
        settings.entry_argument_count = static_cast<int>(_argv.size());
        settings.entry_arguments = _argv.data();
        return settings;
    }

    // What view() points into.
    std::vector<const char*> _argv{};
};

}  // namespace quillmere::engine::test_support
