#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/services/tunnel_channel.h"

// A tunnel channel whose answers a test scripts per method. Every answer completes later on
// the event loop, like the engine's; an answer can be delayed or held until release().
class ScriptedTunnelChannel : public QObject, public TunnelChannel {
    Q_OBJECT

public:
    struct Call {
        std::string method;
        std::optional<quillmere::codec::EncodableValue> arguments;
    };

    struct Step {
        quillmere::engine::ChannelAnswer answer;
        std::chrono::milliseconds delay{0};
        bool held = false;  // completes only when release() is called
    };

    // Queues an answer for the next call of the method; the last step of a method stays
    // as its answer once the queue runs dry. Unscripted methods answer success with null.
    void script(const std::string& method, Step step);
    void script(const std::string& method, quillmere::engine::ChannelAnswer answer);

    QCoro::Task<quillmere::engine::ChannelAnswer> invoke(
        std::string method, std::optional<quillmere::codec::EncodableValue> arguments) override;

    const std::vector<Call>& calls() const { return _calls; }
    std::vector<std::string> methods() const;
    int pending() const { return _pending; }

    void release();

signals:
    void released();
    void invoked(const QString& method);

private:
    Step nextStep(const std::string& method);

    std::map<std::string, std::deque<Step>> _steps;
    std::vector<Call> _calls;
    int _pending = 0;
};
