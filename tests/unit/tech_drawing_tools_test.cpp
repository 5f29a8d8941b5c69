// The drawing tools' drag steps.

#include <gtest/gtest.h>

#include "tech/app/drawing_tools.hpp"

namespace tarvo::tech {
namespace {

const Rgba kRed{235, 40, 40, 255};

class Drawing : public ::testing::Test {
protected:
    std::vector<TechMsg> step(Tool tool, DragReport drag) {
        return drawing_step(tool, drag, {drawing, shapes, pen, keep});
    }
    std::vector<TechMsg> start(Tool tool, Point p) { return step(tool, {true, true, false, p}); }
    std::vector<TechMsg> drag(Tool tool, Point p) { return step(tool, {false, true, false, p}); }
    std::vector<TechMsg> stop(Tool tool, Point p) { return step(tool, {false, false, true, p}); }

    static const Shape& drawn(const TechMsg& m) { return std::get<TechMsg::Draw>(m.value).shape; }

    std::optional<Shape> drawing;
    ShapeList shapes;
    Rgba pen = kRed;
    bool keep = false;
};

TEST_F(Drawing, ToolsMakeTheirShapes) {
    struct Case {
        Tool tool;
        ShapeKind kind;
        float width;
        std::uint8_t alpha;
    };
    pen = {255, 200, 0, 200};
    for (const Case& c :
         {Case{Tool::Pen, ShapeKind::Pen, 5, 200}, Case{Tool::Highlighter, ShapeKind::Highlight, 24, 90},
          Case{Tool::Arrow, ShapeKind::Arrow, 6, 200}, Case{Tool::Rectangle, ShapeKind::Rect, 5, 200}}) {
        drawing.reset();
        EXPECT_TRUE(start(c.tool, {0.5f, 0.5f}).empty());
        ASSERT_TRUE(drawing);
        EXPECT_EQ(drawing->kind, c.kind);
        EXPECT_FLOAT_EQ(drawing->width, c.width);
        EXPECT_EQ(drawing->color, (Rgba{255, 200, 0, c.alpha}));
        EXPECT_EQ(drawing->points, (std::vector<Point>{{0.5f, 0.5f}, {0.5f, 0.5f}}));
        EXPECT_FALSE(drawing->done);
    }
    EXPECT_TRUE(shapes.shapes.empty());
}

TEST_F(Drawing, PenStrokeSendsGrowingShapesAndOneFinished) {
    start(Tool::Pen, {0.1f, 0.1f});
    const auto first = drag(Tool::Pen, {0.2f, 0.1f});
    const auto second = drag(Tool::Pen, {0.3f, 0.1f});
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(drawn(first[0]).points.size(), 3u);
    EXPECT_EQ(drawn(second[0]).points.size(), 4u);
    EXPECT_FALSE(drawn(second[0]).done);
    ASSERT_EQ(shapes.shapes.size(), 1u);
    EXPECT_FALSE(shapes.shapes[0].done_at);

    const auto last = stop(Tool::Pen, {0.3f, 0.1f});
    ASSERT_EQ(last.size(), 1u);
    EXPECT_TRUE(drawn(last[0]).done);
    EXPECT_EQ(drawn(last[0]).id, drawn(first[0]).id);
    EXPECT_FALSE(drawing);
    ASSERT_EQ(shapes.shapes.size(), 1u);
    EXPECT_TRUE(shapes.shapes[0].done_at);
}

// A slow frame delivers the last moves with the release: the shape still ends where the pointer
// was let go, whatever the tool.
TEST_F(Drawing, ReleaseAfterUnseenMovesEndsTheShapeThere) {
    for (Tool tool : {Tool::Pen, Tool::Highlighter, Tool::Arrow, Tool::Rectangle}) {
        SCOPED_TRACE(static_cast<int>(tool));
        drawing.reset();
        start(tool, {0.1f, 0.1f});
        const auto last = stop(tool, {0.6f, 0.3f});
        ASSERT_EQ(last.size(), 1u);
        EXPECT_TRUE(drawn(last[0]).done);
        const auto& points = drawn(last[0]).points;
        EXPECT_EQ(points.front(), (Point{0.1f, 0.1f}));
        EXPECT_EQ(points.back(), (Point{0.6f, 0.3f}));
    }
}

TEST_F(Drawing, StillDragSendsOnlyTheFinishedShapeWithTwoEqualPoints) {
    start(Tool::Pen, {0.4f, 0.4f});
    EXPECT_TRUE(drag(Tool::Pen, {0.4f, 0.4f}).empty());
    const auto last = stop(Tool::Pen, {0.4f, 0.4f});
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(drawn(last[0]).points, (std::vector<Point>{{0.4f, 0.4f}, {0.4f, 0.4f}}));
    EXPECT_TRUE(drawn(last[0]).done);
}

TEST_F(Drawing, FreehandThinningComparesWithTheLastKeptPoint) {
    start(Tool::Pen, {0.5f, 0.5f});
    EXPECT_TRUE(drag(Tool::Pen, {0.5003f, 0.5004f}).empty());   // 0.0007: skipped
    EXPECT_EQ(drag(Tool::Pen, {0.5005f, 0.5004f}).size(), 1u);  // 0.0009 from the old last point
    EXPECT_EQ(drawing->points.size(), 3u);
}

TEST_F(Drawing, ArrowKeepsTwoPointsAndCanReturnToItsStart) {
    start(Tool::Arrow, {0.1f, 0.1f});
    drag(Tool::Arrow, {0.5f, 0.5f});
    const auto back = drag(Tool::Arrow, {0.1f, 0.1f});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(drawn(back[0]).points, (std::vector<Point>{{0.1f, 0.1f}, {0.1f, 0.1f}}));
    EXPECT_TRUE(drag(Tool::Arrow, {0.1f, 0.1f}).empty());
}

TEST_F(Drawing, ChangeAndStopInOneFrameSendOnlyTheFinalMessage) {
    start(Tool::Rectangle, {0.1f, 0.1f});
    const auto out = step(Tool::Rectangle, {false, true, true, Point{0.6f, 0.7f}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(drawn(out[0]).done);
    EXPECT_EQ(drawn(out[0]).points.back(), (Point{0.6f, 0.7f}));
}

TEST_F(Drawing, KeepIsTakenAtTheStartOfTheDrag) {
    start(Tool::Pen, {0.1f, 0.1f});
    keep = true;
    drag(Tool::Pen, {0.2f, 0.2f});
    EXPECT_FALSE(drawing->keep);
}

TEST_F(Drawing, StopWithoutAStrokeSendsNothing) {
    EXPECT_TRUE(stop(Tool::Pen, {0.1f, 0.1f}).empty());
}

}  // namespace
}  // namespace tarvo::tech
