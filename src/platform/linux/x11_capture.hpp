#pragma once

// The X11 screen capturer. MIT-SHM when the server offers it, a plain GetImage otherwise.

#include <memory>

#include "platform/capture.hpp"

namespace tarvo::platform::x11 {

enum class GrabTransport { SharedMemoryIfAvailable, PlainGetImage };

std::unique_ptr<ScreenCapturer> create_x11_capturer(const DesktopRect& rect, GrabTransport transport,
                                                    std::shared_ptr<const OverlayFootprint> footprint = {});

}  // namespace tarvo::platform::x11
