#include "quillmere/tunnel/tunnel_worker.h"

#include <future>

namespace quillmere::tunnel {

TunnelWorker::TunnelWorker() : _thread([this] { _run(); }) {}

TunnelWorker::~TunnelWorker() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void TunnelWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void TunnelWorker::runAndWait(std::function<void()> job) {
    if (isTunnelThread()) {
        job();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    post([&job, &done] {
        job();
        done.set_value();
    });
    finished.wait();
}

bool TunnelWorker::isTunnelThread() const {
    return std::this_thread::get_id() == _thread.get_id();
}

void TunnelWorker::_run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) {
                return;
            }
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
    }
}

}  // namespace quillmere::tunnel
