/*
 * Plays back scripted answers: invoke() takes a step, records the call, then waits out the step's
 * delay and, for a held step, the released signal before answering.
 */
#include "tests/app/support/scripted_tunnel_channel.h"

#include <utility>

#include <QCoroSignal>

#include "app/async/sleep_for.h"

using quillmere::codec::MethodResponse;
using quillmere::engine::ChannelAnswer;

void ScriptedTunnelChannel::script(const std::string& method, Step step) {
    _steps[method].push_back(std::move(step));
}

void ScriptedTunnelChannel::script(const std::string& method, ChannelAnswer answer) {
    script(method, Step{std::move(answer)});
}

std::vector<std::string> ScriptedTunnelChannel::methods() const {
    std::vector<std::string> names;
    for (const Call& call : _calls) {
        names.push_back(call.method);
    }
    return names;
}

void ScriptedTunnelChannel::release() {
    emit released();
}

ScriptedTunnelChannel::Step ScriptedTunnelChannel::nextStep(const std::string& method) {
    auto it = _steps.find(method);
    if (it == _steps.end() || it->second.empty()) {
        return Step{ChannelAnswer::of(MethodResponse::success())};
    }
    // The last step is copied but not removed: a script of A, B answers A, B, B and so on.
    Step step = it->second.front();
    if (it->second.size() > 1) {
        it->second.pop_front();
    }
    return step;
}

QCoro::Task<ChannelAnswer> ScriptedTunnelChannel::invoke(
    std::string method, std::optional<quillmere::codec::EncodableValue> arguments) {
    // Chosen before the first suspension, so overlapping calls get their steps in call order.
    const Step step = nextStep(method);
    _calls.push_back(Call{method, std::move(arguments)});
    ++_pending;
    emit invoked(QString::fromStdString(method));
    // Never synchronous: the engine answers on a later turn of the event loop.
    co_await sleepFor(step.delay);
    // The signal is not remembered: release() completes calls already waiting here, not one still
    // in its delay.
    if (step.held) {
        co_await qCoro(this, &ScriptedTunnelChannel::released);
    }
    --_pending;
    co_return step.answer;
}
