// The technician's pointer and keys arriving at a window on the client's desktop.

#include "support/live_session_test.hpp"
#include "support/wait.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

// Acts on the technician's window with synthetic clicks, wheel turns and keys, then checks what
// the client's desktop window recorded. Each test starts a session, turns a client position into
// one in the technician's window with tech_position_of, acts there and polls the record through
// received(). The click and wheel tests empty the record before each case, so that an event left
// from the previous case cannot satisfy the next one.
class ControlTest : public LiveSessionTest {
protected:
    // Goes through the whole record on each try, so an event that arrived before the call counts
    // as well, and the order of events is not checked.
    bool received(ReceivedInput::Kind kind, const std::function<bool(const ReceivedInput&)>& match,
                  std::chrono::milliseconds timeout = 15s) {
        return wait_until(
            [&] {
                for (const auto& input : desktop_->received())
                    if (input.kind == kind && match(input)) return true;
                return false;
            },
            timeout);
    }
};

TEST_F(ControlTest, ClicksLandOnTheSameClientPixel) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    struct Case {
        int x, y, button;
    };
    for (auto c : {Case{600, 200, 1}, Case{900, 420, 3}, Case{430, 470, 1}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " button " << c.button);
        desktop_->clear_received();
        auto [tx, ty] = tech_position_of(c.x, c.y);
        ASSERT_TRUE(tech_->click(tx, ty, c.button));
        EXPECT_TRUE(received(ReceivedInput::Kind::ButtonDown, [&](const ReceivedInput& i) {
            // Root coordinates are compared, with one pixel of slack on each axis: for the case at
            // x 600, a press at 599 to 601 passes.
            return i.detail == static_cast<unsigned>(c.button) && std::abs(i.root_x - c.x) <= 1 &&
                   std::abs(i.root_y - c.y) <= 1;
        }));
        // Without this check, a button left held down on the client would go unnoticed.
        EXPECT_TRUE(received(ReceivedInput::Kind::ButtonUp, [&](const ReceivedInput& i) {
            return i.detail == static_cast<unsigned>(c.button);
        }));
    }
}

TEST_F(ControlTest, WheelTurnsInEveryDirectionReachTheClientWindowUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    auto [tx, ty] = tech_position_of(700, 300);
    ASSERT_TRUE(tech_->move_pointer(tx, ty));
    // One notch each way on both axes: X buttons 4 up, 5 down, 6 left, 7 right arrive as themselves.
    for (int button : {4, 5, 6, 7}) {
        SCOPED_TRACE(button);
        desktop_->clear_received();
        ASSERT_TRUE(tech_->click(tx, ty, button));
        EXPECT_TRUE(received(ReceivedInput::Kind::ButtonDown, [&](const ReceivedInput& i) {
            return i.detail == static_cast<unsigned>(button);
        }));
        // The wait above ends at the first matching press, so the record is searched again for a
        // press with another number: a turn of 4 that arrived as both 4 and 5 fails here.
        for (const auto& input : desktop_->received()) {
            if (input.kind == ReceivedInput::Kind::ButtonDown) {
                EXPECT_EQ(input.detail, static_cast<unsigned>(button)) << "the wheel turned the other way";
            }
        }
    }
}

TEST_F(ControlTest, TypedTextAndKeysReachTheFocusedClientWindow) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    desktop_->focus();
    ASSERT_TRUE(tech_->focus());
    auto [tx, ty] = tech_position_of(kDesktopWindow.x + 50, kDesktopWindow.y + 50);
    ASSERT_TRUE(tech_->move_pointer(tx, ty));
    ASSERT_TRUE(type_text(live_.tech_display(), "aZ"));
    ASSERT_TRUE(press_keys(live_.tech_display(), {"Return", "Left"}));
    // Keysyms are compared by name and case, so a "Z" that lost its Shift on the way and arrived
    // as "z" does not count.
    for (std::string keysym : {"a", "Z", "Return", "Left"}) {
        EXPECT_TRUE(received(ReceivedInput::Kind::KeyDown,
                             [&](const ReceivedInput& i) { return i.keysym == keysym; }))
            << keysym << " did not arrive";
    }
}

}  // namespace
}  // namespace tarvo::test
