#pragma once

// The technician's input, carried out on a thread of its own: typing a long text takes seconds,
// and the connection must go on reading and writing meanwhile. Each job belongs to the session
// whose generation it was posted with and does its work in short steps; once that session has
// ended, its queued jobs are dropped and a job under way stops at its next step.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvo::client {

class InputQueue {
public:
    // What may wait at once; more is dropped, as input from a peer that sends faster than the
    // desktop takes it.
    static constexpr std::size_t kMaxJobs = 1024;
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

    class Steps {
    public:
        // Runs `step` while the job's session is current; false once it has ended (stop then).
        bool run(const std::function<void()>& step);

    private:
        friend class InputQueue;
        Steps(InputQueue& queue, std::uint64_t generation) : queue_(queue), generation_(generation) {}
        InputQueue& queue_;
        std::uint64_t generation_;
    };
    using Job = std::function<void(Steps&)>;

    // `generation`: the session generation that decides whether a job's session is current.
    explicit InputQueue(const std::atomic<std::uint64_t>& generation);
    ~InputQueue();  // drops what is queued, lets a step under way finish, joins the thread
    InputQueue(const InputQueue&) = delete;
    InputQueue& operator=(const InputQueue&) = delete;

    // Never waits. False, and the job dropped, when the queue is full. `bytes`: what the job holds.
    bool post(std::uint64_t generation, std::size_t bytes, Job job);

    // For the end of a session, after its generation has moved on: drops the queued jobs and runs
    // `release` while no step is under way, so nothing pressed by a step can follow it.
    void end_session(const std::function<void()>& release);

    // True once nothing is queued or running (tests).
    bool wait_idle(std::chrono::milliseconds timeout);

private:
    struct Queued {
        std::uint64_t generation;
        std::size_t bytes;
        Job job;
    };
    void work();

    const std::atomic<std::uint64_t>& generation_;
    std::mutex step_mutex_;  // held while a step runs

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> jobs_;  // guarded by mutex_
    std::size_t bytes_ = 0;    // guarded by mutex_
    bool running_ = false;     // guarded by mutex_
    bool stopping_ = false;    // guarded by mutex_
    std::thread worker_;       // started with the first job
};

}  // namespace tarvo::client
