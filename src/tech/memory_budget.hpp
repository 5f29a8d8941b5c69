#pragma once

// One bound on what peers can make the technician hold at once, over all connections: messages
// being read, decoded tiles, and the images of clients that are not in session.

#include <atomic>
#include <cstddef>

namespace tarvo::tech {

constexpr std::size_t kMemoryBudgetBytes = std::size_t{256} * 1024 * 1024;

class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t limit = kMemoryBudgetBytes) : limit_(limit) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Takes `bytes` when they fit under the limit; `must` takes them whatever is in use (the
    // session's own needs, which the budget only counts).
    bool take(std::size_t bytes, bool must);
    void give(std::size_t bytes) { used_.fetch_sub(bytes); }
    std::size_t used() const { return used_.load(); }
    std::size_t limit() const { return limit_; }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> used_{0};
};

// Bytes taken from a budget and given back when the hold is resized down or goes.
class BudgetHold {
public:
    BudgetHold() = default;
    explicit BudgetHold(MemoryBudget& budget) : budget_(&budget) {}
    BudgetHold(BudgetHold&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
        other.bytes_ = 0;
    }
    BudgetHold& operator=(BudgetHold&& other) noexcept;
    // A copy holds nothing: the bytes stay with the original.
    BudgetHold(const BudgetHold& other) : budget_(other.budget_) {}
    BudgetHold& operator=(const BudgetHold& other);
    ~BudgetHold() { resize(0, true); }

    // Grows or shrinks the hold to `bytes`; growing fails (and changes nothing) when the budget
    // has no room and `must` is false. Shrinking always succeeds.
    bool resize(std::size_t bytes, bool must);
    std::size_t bytes() const { return bytes_; }

private:
    MemoryBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
};

}  // namespace tarvo::tech
