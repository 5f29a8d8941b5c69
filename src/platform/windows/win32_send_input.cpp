#include <windows.h>

#include <type_traits>
#include <variant>
#include <vector>

#include "platform/input.hpp"

namespace tarvo::platform {
namespace {

// The wire's records are Windows' own flag values and units: they pass through unchanged.
INPUT to_input(const InputRecord& record) {
    INPUT input{};
    std::visit(
        [&input](const auto& r) {
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, MouseInput>) {
                input.type = INPUT_MOUSE;
                input.mi.dx = r.dx;
                input.mi.dy = r.dy;
                input.mi.mouseData = static_cast<DWORD>(r.mouse_data);
                input.mi.dwFlags = r.flags;
            } else {
                input.type = INPUT_KEYBOARD;
                input.ki.wVk = r.vk;
                input.ki.wScan = r.scan;
                input.ki.dwFlags = r.flags;
            }
        },
        record);
    return input;
}

class SendInputBackend final : public InputBackend {
public:
    VirtualDesktop virtual_desktop() override {
        return VirtualDesktop{
            .x = ::GetSystemMetrics(SM_XVIRTUALSCREEN),
            .y = ::GetSystemMetrics(SM_YVIRTUALSCREEN),
            .width = ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
            .height = ::GetSystemMetrics(SM_CYVIRTUALSCREEN),
        };
    }

    std::uint16_t scan_code(std::uint16_t vk) override {
        return static_cast<std::uint16_t>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    }

    void send_input(std::span<const InputRecord> records) override {
        if (records.empty()) return;
        std::vector<INPUT> inputs;
        inputs.reserve(records.size());
        for (const InputRecord& record : records) inputs.push_back(to_input(record));
        // What the desktop refuses is lost: the result is not examined.
        ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    }
};

}  // namespace

InputBackend& system_input_backend() {
    // Never destroyed: input may still arrive while the process ends.
    static auto* backend = new SendInputBackend();
    return *backend;
}

}  // namespace tarvo::platform
