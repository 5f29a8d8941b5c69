#include "shape_list.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tarvo {
namespace {

using namespace std::chrono_literals;

// A list whose clock only moves when the test says so.
class FadingList : public ::testing::Test {
protected:
    FadingList() {
        list_.now = [clock = clock_] { return *clock; };
    }

    void advance(MonotonicClock::duration by) { *clock_ += by; }
    MonotonicClock::time_point now() const { return *clock_; }

    static Shape stroke(std::uint64_t id, bool done, bool keep = false, std::size_t points = 2) {
        Shape shape{id, ShapeKind::Pen, {235, 40, 40, 255}, 5.0f, {}, done, keep};
        shape.points.assign(points, Point{0.5f, 0.5f});
        return shape;
    }

    std::vector<float> opacities() const {
        std::vector<float> out;
        for (const auto& visible : visible_shapes(list_)) out.push_back(visible.opacity);
        return out;
    }

    std::shared_ptr<MonotonicClock::time_point> clock_ =
        std::make_shared<MonotonicClock::time_point>(MonotonicClock::time_point(1000s));
    ShapeList list_;
};

TEST_F(FadingList, AStrokeSentManyTimesIsOneElementAtItsFirstPlace) {
    upsert_shape(list_, stroke(1, false));
    upsert_shape(list_, stroke(2, true));
    for (std::size_t i = 0; i < 20; ++i) {
        upsert_shape(list_, stroke(1, false, false, i + 2));
        advance(10ms);
    }
    const auto finished_at = now();
    upsert_shape(list_, stroke(1, true, false, 30));
    ASSERT_EQ(list_.shapes.size(), 2u);
    EXPECT_EQ(list_.shapes[0].shape.id, 1u);
    EXPECT_EQ(list_.shapes[0].shape.points.size(), 30u);
    EXPECT_EQ(list_.shapes[0].done_at, finished_at);
    EXPECT_EQ(list_.shapes[1].done_at, finished_at - 200ms);  // arrived finished on its first appearance
}

TEST_F(FadingList, DoneAtIsNeverClearedNorMovedLater) {
    upsert_shape(list_, stroke(1, true));
    const auto first_done = now();
    advance(2s);
    upsert_shape(list_, stroke(1, false));  // an unfinished version keeps fading from the first done_at
    advance(2600ms);
    EXPECT_NEAR(opacities().at(0), 0.5f, 1e-4f);
    upsert_shape(list_, stroke(1, true));
    EXPECT_EQ(list_.shapes[0].done_at, first_done);
}

TEST_F(FadingList, OpaqueForFourSecondsThenFadesAndGoesAtFivePointTwo) {
    upsert_shape(list_, stroke(1, true));
    upsert_shape(list_, stroke(2, false));  // still being drawn: never fades
    struct Step {
        MonotonicClock::duration elapsed;
        std::vector<float> expected;
        std::size_t held_after_expire;
    };
    const std::vector<Step> steps = {
        {0s, {1.0f, 1.0f}, 2},          {4s, {1.0f, 1.0f}, 2}, {4600ms, {0.5f, 1.0f}, 2},
        {5199ms, {0.000833f, 1.0f}, 2}, {5200ms, {1.0f}, 1},
    };
    const auto start = now();
    for (const auto& step : steps) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(step.elapsed).count());
        *clock_ = start + step.elapsed;
        const auto got = opacities();
        ASSERT_EQ(got.size(), step.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], step.expected[i], 1e-4f);
        expire_shapes(list_);
        EXPECT_EQ(list_.shapes.size(), step.held_after_expire);
    }
}

TEST_F(FadingList, KeptShapesStayUntilUpsertedWithoutKeep) {
    upsert_shape(list_, stroke(1, true, true));
    advance(60s);
    expire_shapes(list_);
    EXPECT_EQ(opacities(), std::vector<float>{1.0f});
    // Keep cleared: it fades by its first done_at, which is long past.
    upsert_shape(list_, stroke(1, true, false));
    EXPECT_TRUE(opacities().empty());
    expire_shapes(list_);
    EXPECT_TRUE(list_.shapes.empty());
}

TEST_F(FadingList, DoneAtAfterNowCountsAsNoTimeElapsed) {
    upsert_shape(list_, stroke(1, true));
    advance(-10s);
    EXPECT_EQ(opacities(), std::vector<float>{1.0f});
    expire_shapes(list_);
    EXPECT_EQ(list_.shapes.size(), 1u);
}

}  // namespace
}  // namespace tarvo
