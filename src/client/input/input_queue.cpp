#include "client/input/input_queue.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace tarvo::client {

bool InputQueue::Steps::run(const std::function<void()>& step) {
    std::lock_guard lock(queue_.step_mutex_);
    if (queue_.generation_.load() != generation_) return false;
    step();
    return true;
}

InputQueue::InputQueue(const std::atomic<std::uint64_t>& generation) : generation_(generation) {}

InputQueue::~InputQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
        bytes_ = 0;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool InputQueue::post(std::uint64_t generation, std::size_t bytes, Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= kMaxJobs || bytes > kMaxBytes - bytes_) return false;
        if (!worker_.joinable()) {
            try {
                worker_ = std::thread([this] { work(); });
            } catch (const std::system_error&) {
                std::fputs("failed to spawn thread\n", stderr);
                std::abort();
            }
        }
        jobs_.push_back({generation, bytes, std::move(job)});
        bytes_ += bytes;
    }
    changed_.notify_all();
    return true;
}

void InputQueue::end_session(const std::function<void()>& release) {
    std::deque<Queued> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(jobs_);
        bytes_ = 0;
    }
    changed_.notify_all();
    std::lock_guard lock(step_mutex_);
    release();
}

bool InputQueue::wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return jobs_.empty() && !running_; });
}

void InputQueue::work() {
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            next = std::move(jobs_.front());
            jobs_.pop_front();
            bytes_ -= next.bytes;
            running_ = true;
        }
        Steps steps(*this, next.generation);
        next.job(steps);
        next.job = nullptr;  // what it holds goes now, not at the next job
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        changed_.notify_all();
    }
}

}  // namespace tarvo::client
