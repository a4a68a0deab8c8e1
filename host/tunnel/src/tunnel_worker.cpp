/*
 * Runs jobs one at a time, in posting order, on a single thread owned by the object. Callers add
 * jobs to a queue under the mutex and wake the thread, which takes each job out and runs it with
 * the mutex released, so a job may itself post more. Destruction lets the jobs still queued finish
 * before it joins the thread.
 */
#include "quillmere/tunnel/tunnel_worker.h"

#include <exception>
#include <future>
#include <string>

#include "quillmere/tunnel/native_log.h"

namespace quillmere::tunnel {
namespace {

// An exception leaving a job would end the process with the tunnel up and its key file left:
// it is logged and the thread goes on with the next job.
void RunGuarded(const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& error) {
        NativeLog("ERROR: Tunnel thread job failed: " + EscapeForLog(error.what()));
    } catch (...) {
        NativeLog("ERROR: Tunnel thread job failed with an unknown exception");
    }
}

}  // namespace

// The thread may enter _run before this constructor returns, so the members it uses must be
// initialized ahead of _thread.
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
    // Queueing from the tunnel thread and then waiting would deadlock, since that thread would be
    // waiting for itself.
    if (isTunnelThread()) {
        RunGuarded(job);
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // The references stay valid because this frame waits for set_value, which is reached even when
    // the job throws a C++ exception.
    post([&job, &done] {
        RunGuarded(job);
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
            // An empty queue after the wait means stopping was requested and nothing is left to
            // run.
            if (_jobs.empty()) {
                return;
            }
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        RunGuarded(job);
    }
}

}  // namespace quillmere::tunnel
