#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quillmere::tunnel {

// The tunnel thread: runs jobs one at a time, in the order they were posted, so that the
// WireGuard tools never block the UI thread and the tunnel state needs no lock.
class TunnelWorker {
public:
    TunnelWorker();
    TunnelWorker(const TunnelWorker&) = delete;
    TunnelWorker& operator=(const TunnelWorker&) = delete;
    // Runs the jobs still queued, then ends the thread.
    ~TunnelWorker();

    void post(std::function<void()> job);
    // Queues the job behind the others and waits until it has run. Called on the tunnel
    // thread itself, it runs the job at once.
    void runAndWait(std::function<void()> job);
    bool isTunnelThread() const;

private:
    void _run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace quillmere::tunnel
