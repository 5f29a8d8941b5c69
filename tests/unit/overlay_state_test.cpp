#include "client/overlay/overlay_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "client/overlay/overlay_queue.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;

struct FakeSurface : platform::OverlaySurface {
    struct Presented {
        platform::DesktopRect rect;
        std::vector<std::uint8_t> pixels;
        std::size_t stride;
    };
    int pumps = 0;
    std::vector<platform::DesktopRect> placements;
    int hides = 0;
    std::vector<Presented> presents;

    bool blending = true;

    void pump() override { ++pumps; }
    bool blends() const override { return blending; }
    void place(const platform::DesktopRect& rect) override { placements.push_back(rect); }
    void hide() override { ++hides; }
    void present(const platform::DesktopRect& rect, std::span<const std::uint8_t> pixels,
                 std::size_t stride) override {
        presents.push_back({rect, {pixels.begin(), pixels.end()}, stride});
    }

    std::uint8_t alpha_at(int x, int y) const {
        const Presented& last = presents.back();
        return last.pixels[static_cast<std::size_t>(y) * last.stride + static_cast<std::size_t>(x) * 4 + 3];
    }
};

OverlayCmd place(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
    return {OverlayCmd::Place{x, y, w, h}};
}

OverlayCmd disc(std::uint64_t id, bool done, bool keep = false) {
    Shape shape;
    shape.id = id;
    shape.kind = ShapeKind::Pen;
    shape.color = {0, 0, 255, 255};
    shape.width = 20;
    shape.points = {{0.5f, 0.5f}};
    shape.done = done;
    shape.keep = keep;
    return {OverlayCmd::Upsert{shape}};
}

class OverlayStateTest : public ::testing::Test {
protected:
    MonotonicClock::time_point now_ = MonotonicClock::time_point{} + 1000s;
    FakeSurface surface_;
    OverlayState state_{surface_, [this] { return now_; }};

    void pass(std::vector<OverlayCmd> batch) { state_.run_pass(std::move(batch)); }
};

TEST_F(OverlayStateTest, PlacementShowsTheFrameAtOnce) {
    pass({place(-1920, 10, 200, 100)});
    ASSERT_EQ(surface_.placements.size(), 1u);
    EXPECT_EQ(surface_.placements[0].x, -1920);
    ASSERT_EQ(surface_.presents.size(), 1u);
    EXPECT_EQ(surface_.presents[0].rect.x, -1920);
    EXPECT_EQ(surface_.presents[0].rect.y, 10);
    EXPECT_EQ(surface_.presents[0].rect.width, 200u);
    EXPECT_EQ(surface_.alpha_at(100, 1), 210);
    EXPECT_EQ(surface_.alpha_at(100, 50), 0);
}

// A surface that stops blending (its compositor went away) gets the picture again at once, drawn
// opaque, and back in the shapes' own alpha when it blends again; nothing else repaints.
TEST_F(OverlayStateTest, APictureIsDrawnAgainWhenTheSurfaceStartsOrStopsBlending) {
    OverlayCmd highlight = disc(1, false);
    auto& shape = std::get<OverlayCmd::Upsert>(highlight.value).shape;
    shape.kind = ShapeKind::Highlight;
    shape.color[3] = 90;
    pass({place(0, 0, 200, 200), highlight});
    ASSERT_EQ(surface_.presents.size(), 1u);
    EXPECT_EQ(surface_.alpha_at(100, 100), 90);

    pass({});
    EXPECT_EQ(surface_.presents.size(), 1u);
    const struct {
        bool blending;
        std::uint8_t alpha;
    } steps[] = {{false, 255}, {true, 90}};
    for (const auto& step : steps) {
        surface_.blending = step.blending;
        pass({});
        ASSERT_EQ(surface_.presents.size(), step.blending ? 3u : 2u);
        EXPECT_EQ(surface_.alpha_at(100, 100), step.alpha);
        EXPECT_EQ(surface_.alpha_at(100, 1), 210);  // the frame as always
    }
}

OverlayCmd stroke(std::uint64_t id, float y, bool done, bool keep, std::uint8_t alpha = 120) {
    Shape shape;
    shape.id = id;
    shape.kind = ShapeKind::Highlight;
    shape.color = {static_cast<std::uint8_t>(40 * id), 200, 30, alpha};
    shape.width = 14;
    shape.points = {{0.1f, y}, {0.5f, y + 0.3f}, {0.9f, y}};
    shape.done = done;
    shape.keep = keep;
    return {OverlayCmd::Upsert{shape}};
}

// Finished kept shapes are painted once and kept; whatever the order of kept, unfinished and
// changed shapes, every picture equals all visible shapes painted anew.
TEST_F(OverlayStateTest, KeptShapesPaintedOnceShowAsIfAllWerePaintedAnew) {
    struct Step {
        const char* what;
        std::vector<OverlayCmd> batch;
        bool blending = true;
    };
    std::vector<Step> steps;
    steps.push_back({"placed", {place(0, 0, 160, 120)}});
    steps.push_back({"first kept", {stroke(1, 0.2f, true, true)}});
    steps.push_back({"second kept, overlapping", {stroke(2, 0.3f, true, true)}});
    steps.push_back({"unfinished kept", {stroke(3, 0.4f, false, true)}});
    steps.push_back({"kept after the unfinished one", {stroke(4, 0.1f, true, true)}});
    steps.push_back({"the unfinished one finishes", {stroke(3, 0.45f, true, true)}});
    steps.push_back({"a fading one", {stroke(5, 0.5f, true, false, 255)}});
    steps.push_back({"a kept one changes", {stroke(2, 0.6f, true, true, 200)}});
    steps.push_back({"no blending", {stroke(6, 0.05f, true, true)}, false});
    steps.push_back({"blending again", {stroke(7, 0.15f, true, true)}, true});
    steps.push_back({"cleared, then one", {{OverlayCmd::Clear{}}, stroke(8, 0.3f, true, true)}});
    for (Step& step : steps) {
        SCOPED_TRACE(step.what);
        surface_.blending = step.blending;
        const std::size_t before = surface_.presents.size();
        pass(std::move(step.batch));
        ASSERT_EQ(surface_.presents.size(), before + 1);
        std::vector<VisibleShape> visible;
        for (const ShapeOpacity& entry : visible_shapes(state_.shapes()))
            visible.push_back({&entry.element.get().shape, entry.opacity});
        std::optional<OverlayCanvas> expected = OverlayCanvas::create(160, 120);
        ASSERT_TRUE(expected);
        render_overlay(*expected, visible, step.blending ? Colours::Translucent : Colours::Opaque);
        const std::span<const std::uint8_t> want = expected->pixels();
        const FakeSurface::Presented& got = surface_.presents.back();
        ASSERT_EQ(got.stride, expected->stride());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.pixels.begin(), got.pixels.end()));
    }
}

TEST_F(OverlayStateTest, TenCommandsInOneWaitGiveOneRenderInOrder) {
    std::vector<OverlayCmd> batch{place(0, 0, 200, 200)};
    for (std::uint64_t id = 1; id <= 8; ++id) batch.push_back(disc(id, false));
    batch.push_back({OverlayCmd::Clear{}});
    batch.push_back(disc(42, false));
    pass(std::move(batch));
    EXPECT_EQ(surface_.presents.size(), 1u);
    ASSERT_EQ(state_.shapes().shapes.size(), 1u);
    EXPECT_EQ(state_.shapes().shapes[0].shape.id, 42u);
    EXPECT_EQ(surface_.alpha_at(100, 100), 255);
}

TEST_F(OverlayStateTest, ShapesBeforePlacementOrAfterHideAreNotDrawnAndForgotten) {
    pass({disc(1, false)});
    EXPECT_TRUE(surface_.presents.empty());
    pass({place(0, 0, 200, 200)});
    EXPECT_TRUE(state_.shapes().shapes.empty());
    EXPECT_EQ(surface_.alpha_at(100, 100), 0);

    pass({OverlayCmd{OverlayCmd::Hide{}}, disc(2, false)});
    EXPECT_EQ(surface_.hides, 1);
    EXPECT_FALSE(state_.placed());
    EXPECT_FALSE(state_.canvas().has_value());
    EXPECT_EQ(surface_.presents.size(), 1u);
    pass({place(0, 0, 200, 200)});
    EXPECT_EQ(surface_.alpha_at(100, 100), 0);
}

TEST_F(OverlayStateTest, NewPlacementDropsTheDrawings) {
    pass({place(0, 0, 200, 200), disc(1, false)});
    EXPECT_EQ(surface_.alpha_at(100, 100), 255);
    pass({place(200, 0, 200, 200)});
    EXPECT_TRUE(state_.shapes().shapes.empty());
    EXPECT_EQ(surface_.alpha_at(100, 100), 0);
}

TEST_F(OverlayStateTest, DegeneratePlacementsNeverPresent) {
    pass({place(0, 0, 0, 500), disc(1, false)});
    ASSERT_TRUE(state_.canvas().has_value());
    EXPECT_EQ(state_.canvas()->width(), 1u);
    EXPECT_EQ(state_.canvas()->height(), 500u);
    EXPECT_TRUE(state_.placed());
    EXPECT_EQ(surface_.placements.size(), 1u);
    EXPECT_TRUE(surface_.presents.empty());

    pass({place(0, 0, 536'870'912, 10), disc(1, false)});
    EXPECT_FALSE(state_.canvas().has_value());
    EXPECT_TRUE(state_.placed());
    EXPECT_TRUE(surface_.presents.empty());
}

TEST_F(OverlayStateTest, FadingRepaintsUntilTheLastShapeIsGoneThenRests) {
    pass({place(0, 0, 200, 200), disc(1, true)});
    EXPECT_TRUE(state_.has_fading_shape());
    now_ += 2s;
    pass({});  // nothing visible changes yet, but a fading shape is held: repaint
    EXPECT_EQ(surface_.presents.size(), 2u);
    now_ += 2600ms;  // 4.6 s: half faded
    pass({});
    EXPECT_EQ(surface_.alpha_at(100, 100), 128);
    now_ += 600ms;  // 5.2 s: gone; this pass still repaints, without it
    pass({});
    EXPECT_EQ(surface_.presents.size(), 4u);
    EXPECT_EQ(surface_.alpha_at(100, 100), 0);
    EXPECT_FALSE(state_.has_fading_shape());
    pass({});
    EXPECT_EQ(surface_.presents.size(), 4u);
}

TEST_F(OverlayStateTest, KeptAndUnfinishedShapesDoNotDriveRepaints) {
    pass({place(0, 0, 200, 200), disc(1, true, true), disc(2, false)});
    EXPECT_FALSE(state_.has_fading_shape());
    now_ += 10s;
    pass({});
    EXPECT_EQ(surface_.presents.size(), 1u);
    EXPECT_EQ(state_.shapes().shapes.size(), 2u);
}

TEST(OverlayQueue, DeliversInOrderTimesOutAndReportsTheLastSender) {
    OverlayQueue queue = make_overlay_queue();
    auto empty = queue.receiver.receive_batch(1ms);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    EXPECT_TRUE(queue.sender->send({OverlayCmd::Clear{}}));
    EXPECT_TRUE(queue.sender->send(place(1, 2, 3, 4)));
    queue.sender.reset();
    auto batch = queue.receiver.receive_batch(1s);  // queued commands outlive the sender
    ASSERT_TRUE(batch.has_value());
    ASSERT_EQ(batch->size(), 2u);
    EXPECT_EQ((*batch)[1], place(1, 2, 3, 4));
    EXPECT_FALSE(queue.receiver.receive_batch(1s).has_value());
}

TEST(OverlayQueue, SendingAfterTheReceiverIsGoneDrops) {
    auto sender = [] {
        OverlayQueue queue = make_overlay_queue();
        return queue.sender;
    }();
    EXPECT_FALSE(sender->send({OverlayCmd::Clear{}}));
}

}  // namespace
}  // namespace tarvo::client

namespace tarvo::client {
namespace {

OverlayCmd stroke(std::uint64_t id, std::size_t points) {
    Shape shape;
    shape.id = id;
    shape.kind = ShapeKind::Pen;
    shape.color = {0, 0, 255, 255};
    shape.width = 2;
    shape.points.assign(points, Point{0.5f, 0.5f});
    shape.keep = true;
    return {OverlayCmd::Upsert{std::move(shape)}};
}

std::size_t held_points(const OverlayState& state) {
    std::size_t total = 0;
    for (const auto& entry : state.shapes().shapes) total += entry.shape.points.size();
    return total;
}

TEST(OverlayLimits, ShapesArePointsAndCountBoundedAndGoneAtHide) {
    FakeSurface surface;
    OverlayState state(surface);
    state.run_pass({place(0, 0, 64, 64)});

    state.run_pass({stroke(1, 2'000'000)});
    ASSERT_EQ(state.shapes().shapes.size(), 1u);
    EXPECT_EQ(state.shapes().shapes[0].shape.points.size(), kMaxShapePoints);

    // 10,000 points each: the total stops the 21st.
    for (std::uint64_t id = 2; id <= 30; ++id) state.run_pass({stroke(id, kMaxShapePoints)});
    EXPECT_EQ(state.shapes().shapes.size(), kMaxTotalPoints / kMaxShapePoints);
    EXPECT_EQ(held_points(state), kMaxTotalPoints);
    // A held shape may still change, within the total.
    state.run_pass({stroke(1, 10)});
    EXPECT_EQ(state.shapes().shapes[0].shape.points.size(), 10u);
    state.run_pass({stroke(1, kMaxShapePoints)});
    EXPECT_EQ(held_points(state), kMaxTotalPoints);

    state.run_pass({OverlayCmd{OverlayCmd::Clear{}}});
    for (std::uint64_t id = 100; id < 100 + kMaxShapes + 50; ++id) state.run_pass({stroke(id, 1)});
    EXPECT_EQ(state.shapes().shapes.size(), kMaxShapes);

    state.run_pass({OverlayCmd{OverlayCmd::Hide{}}});
    EXPECT_TRUE(state.shapes().shapes.empty());
    EXPECT_EQ(state.shapes().shapes.capacity(), 0u);
    // The count starts again after the end.
    state.run_pass({place(0, 0, 64, 64), stroke(1, kMaxShapePoints)});
    EXPECT_EQ(state.shapes().shapes.size(), 1u);
}

}  // namespace
}  // namespace tarvo::client
