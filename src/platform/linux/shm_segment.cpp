#include "platform/linux/shm_segment.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <utility>

namespace tarvo::platform::x11 {

std::optional<ShmSegment> ShmSegment::create(std::size_t bytes) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return std::nullopt;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return std::nullopt;
    }
    return ShmSegment(id, address);
}

ShmSegment::ShmSegment(ShmSegment&& other) noexcept
    : id_(std::exchange(other.id_, -1)), address_(std::exchange(other.address_, nullptr)) {}

ShmSegment& ShmSegment::operator=(ShmSegment&& other) noexcept {
    if (this != &other) {
        release();
        id_ = std::exchange(other.id_, -1);
        address_ = std::exchange(other.address_, nullptr);
    }
    return *this;
}

ShmSegment::~ShmSegment() {
    release();
}

void ShmSegment::mark_for_removal() {
    if (id_ >= 0) shmctl(id_, IPC_RMID, nullptr);
    id_ = -1;
}

void ShmSegment::release() {
    mark_for_removal();
    if (address_ != nullptr) shmdt(address_);
    address_ = nullptr;
}

}  // namespace tarvo::platform::x11
