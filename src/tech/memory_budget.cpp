#include "tech/memory_budget.hpp"

#include <utility>

namespace tarvo::tech {

bool MemoryBudget::take(std::size_t bytes, bool must) {
    const std::size_t before = used_.fetch_add(bytes);
    if (must || before + bytes <= limit_) return true;
    used_.fetch_sub(bytes);
    return false;
}

BudgetHold& BudgetHold::operator=(BudgetHold&& other) noexcept {
    if (this != &other) {
        resize(0, true);
        budget_ = std::exchange(other.budget_, budget_);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

BudgetHold& BudgetHold::operator=(const BudgetHold& other) {
    if (this != &other) {
        resize(0, true);
        budget_ = other.budget_;
    }
    return *this;
}

bool BudgetHold::resize(std::size_t bytes, bool must) {
    if (!budget_) return bytes == 0;
    if (bytes > bytes_) {
        if (!budget_->take(bytes - bytes_, must)) return false;
    } else if (bytes < bytes_) {
        budget_->give(bytes_ - bytes);
    }
    bytes_ = bytes;
    return true;
}

}  // namespace tarvo::tech
