#pragma once

// A private System V shared-memory segment attached to this process, for MIT-SHM transfers with
// the X server (XCB and Xlib alike).

#include <cstddef>
#include <optional>

namespace tarvo::platform::x11 {

class ShmSegment {
public:
    // Nothing when the system refuses the segment or its attachment.
    static std::optional<ShmSegment> create(std::size_t bytes);
    ShmSegment(ShmSegment&& other) noexcept;
    ShmSegment& operator=(ShmSegment&& other) noexcept;
    ~ShmSegment();

    int id() const { return id_; }
    void* address() const { return address_; }

    // Once the server has attached it (or failed to): the segment then goes with the last detach,
    // even if the process dies.
    void mark_for_removal();

private:
    ShmSegment(int id, void* address) : id_(id), address_(address) {}
    void release();

    int id_ = -1;
    void* address_ = nullptr;
};

}  // namespace tarvo::platform::x11
