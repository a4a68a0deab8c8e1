#include "app/models/network_change_note.h"

void NetworkChangeNote::take(const CounterSample& sample, std::optional<std::int64_t> changes) {
    if (changes && *changes > _changesSeen) {
        // The answer's counters were read before the host re-applied the endpoint: only what
        // arrives after them is traffic back over the new way out.
        _changesSeen = *changes;
        _changedAt = sample.at;
        _bytesDownAtChange = sample.bytesDown;
        _backAt.reset();
    }
    _text.reset();
    if (!_changedAt) {
        return;
    }
    if (!_backAt && sample.bytesDown > _bytesDownAtChange) {
        _backAt = sample.at;
    }
    if (_backAt) {
        if (sample.at - *_backAt < kShownFor) {
            _text = kReestablished;
            return;
        }
    } else if (sample.at - *_changedAt < kWaitAtMost) {
        _text = kReestablishing;
        return;
    }
    _changedAt.reset();
    _backAt.reset();
}
