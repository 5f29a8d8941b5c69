/*
 * Turns a rectangle of BGRX pixels into a JPEG, writing into one buffer that is kept between calls
 * and replaced only when a larger worst case comes. The result is copied out, so it stays valid
 * after the next call. The handle and buffer are changed without locking, so one object serves one
 * thread at a time.
 */
#include "client/capture/jpeg_compressor.hpp"

#include <turbojpeg.h>

#include <climits>

namespace tarvo::client {
namespace {
constexpr int jpeg_quality = 70;
}

JpegCompressor::JpegCompressor() : handle_(tjInitCompress()) {}

JpegCompressor::~JpegCompressor() {
    if (output_) tjFree(output_);
    if (handle_) tjDestroy(handle_);
}

std::optional<Bytes> JpegCompressor::encode_bgrx(const std::uint8_t* first_pixel, std::uint32_t stride,
                                                 std::uint32_t width, std::uint32_t height) {
    // TurboJPEG takes these as int, so the range is checked before the casts below.
    if (!handle_ || width == 0 || height == 0 || width > INT_MAX || height > INT_MAX || stride > INT_MAX)
        return std::nullopt;
    // Sized for the worst case up front, so the encoder never reallocates behind our back.
    unsigned long needed = tjBufSize(static_cast<int>(width), static_cast<int>(height), TJSAMP_420);
    // tjBufSize reports an error as -1, which as an unsigned value would otherwise pass for a huge
    // size.
    if (needed == static_cast<unsigned long>(-1)) return std::nullopt;
    if (needed > output_capacity_) {
        if (output_) tjFree(output_);
        // Zeroed before allocating: if that fails, the next call sees no capacity and allocates
        // again.
        output_capacity_ = 0;
        output_ = needed <= INT_MAX ? tjAlloc(static_cast<int>(needed)) : nullptr;
        if (!output_) return std::nullopt;
        output_capacity_ = needed;
    }
    unsigned long size = output_capacity_;
    int failed = tjCompress2(handle_, first_pixel, static_cast<int>(width), static_cast<int>(stride),
                             static_cast<int>(height), TJPF_BGRX, &output_, &size, TJSAMP_420, jpeg_quality,
                             TJFLAG_NOREALLOC);
    if (failed) return std::nullopt;
    // size now holds the JPEG's real length, usually far below the capacity.
    return Bytes(output_, output_ + size);
}

}  // namespace tarvo::client
