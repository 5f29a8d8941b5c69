#pragma once

// Replaces the global allocation functions of the test program whose one file includes this:
// every allocation asks `replaced_allocation`, which that file defines, and every release frees.
// The aligned forms stay the library's own, which pair with each other.
//
// The four that do the work stay out of line, as the library's own ones are: inlined into a caller
// that got its pointer from operator new, the optimiser would see that pointer reach free() and
// report a mismatched pair. The sized and no-throw forms pass through them.

#include <cstdlib>
#include <new>

// Returns the block, or throws std::bad_alloc.
void* replaced_allocation(std::size_t size);

[[gnu::noinline]] void* operator new(std::size_t size) {
    return replaced_allocation(size);
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
    return replaced_allocation(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete[](p);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    operator delete[](p);
}
