// The chart window: what it draws, where it appears and the close command
// it posts to its owner.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <vector>

#include "service_ui/chart_window.h"
#include "service_ui/command_event.h"
#include "service_ui/qt_test_application.h"

namespace kordex::service_ui {
namespace {

// With ChartData's right margin of 4, this size gives the frame 16..212 across and 4..104 down, as
// in the scale tests.
constexpr int W = 216, H = 120;
// Packed 0xRRGGBB; IsRed compares against qRgb(255, 0, 0).
constexpr std::uint32_t kRed = 0xFF0000;

// The scale of these tests: x 0..98 and y 0..50 give two pixels a unit.
ChartData Data()
{
    ChartData data;
    data.x = {0, 98, 0};
    data.y = {0, 50, 0};
    return data;
}

ChartSeries Series(std::vector<ChartPoint> points, const char* labels = "")
{
    ChartSeries s;
    s.points = std::move(points);
    s.colour = kRed;
    s.labels = SplitLabels(labels);
    return s;
}

bool IsRed(const QImage& image, int x, int y)
{
    return image.pixel(x, y) == qRgb(255, 0, 0);
}

// Counts only exact pure-red pixels, so grey frame and label pixels never add to the total.
int RedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += IsRed(image, x, y);
    return n;
}

TEST(ChartWindow, APolylineRunsThroughItsPoints)
{
    ChartData data = Data();
    data.AddSeries(Series({{0, 25}, {49, 25}}));
    const QImage image = RenderChart(data, W, H);
    // y 25 -> 104 - 50 = 54; x 0..49 -> 16..114, the last pixel left out.
    for (int x : {16, 60, 113}) EXPECT_TRUE(IsRed(image, x, 54)) << x;
    // The segment's end point itself is not drawn. A pixel four rows above the line stays clear.
    EXPECT_FALSE(IsRed(image, 114, 54));
    EXPECT_FALSE(IsRed(image, 60, 50));
}

TEST(ChartWindow, OnePointDrawsNothingWithoutALabelAndACrossWithOne)
{
    ChartData plain = Data();
    plain.AddSeries(Series({{49, 25}}));
    // Without a label, a single point draws nothing: there is no segment and no cross.
    EXPECT_EQ(RedPixels(RenderChart(plain, W, H)), 0);

    ChartData marked = Data();
    marked.AddSeries(Series({{49, 25}}, "P1"));
    const QImage image = RenderChart(marked, W, H);
    // The point lands at (114, 54): strokes of 8 pixels, 4 before it and 3
    // after.
    for (int d : {-4, -2, 2, 3}) {
        EXPECT_TRUE(IsRed(image, 114 + d, 54)) << d;
        EXPECT_TRUE(IsRed(image, 114, 54 + d)) << d;
    }
    // The cross stops 3 past the point: 118 and 58 lie 4 past it.
    EXPECT_FALSE(IsRed(image, 118, 54));
    EXPECT_FALSE(IsRed(image, 114, 58));
    // The label lies to the upper right, between 4 and about 40 pixels off.
    int labelPixels = 0;
    for (int y = 54 - 14; y < 54 - 1; ++y)
        for (int x = 114 + 4; x < 114 + 40; ++x) labelPixels += IsRed(image, x, y);
    EXPECT_GT(labelPixels, 5);
    // Two 8-pixel strokes share the centre pixel, giving 8 + 8 - 1 = 15 red pixels besides the
    // label.
    EXPECT_EQ(RedPixels(image), 15 + labelPixels) << "one cross of 15 pixels and the label, nothing else";
}

TEST(ChartWindow, PointsOutsideTheRangesAreDrawnOutsideTheFrame)
{
    ChartData data = Data();
    // Both points have x = -4, which maps to 16 + (-4)*2 = 8. y 25 maps to 54 and y 30 to 44. The
    // labels "a" and "b" give each point a cross.
    data.AddSeries(Series({{-4, 25}, {-4, 30}}, "a\tb"));
    const QImage image = RenderChart(data, W, H);
    // x -4 -> 8: left of the frame at 16; y 30 -> 44.
    EXPECT_TRUE(IsRed(image, 8, 54));
    EXPECT_TRUE(IsRed(image, 8, 44));
    // (4,44) lies 4 pixels left of the second point, inside its cross, so drawing goes on left of
    // the frame.
    EXPECT_TRUE(IsRed(image, 4, 44));
}

TEST(ChartWindow, FrameAndLabelsAreGrey)
{
    ChartData data = Data();
    data.x = {0, 98, 1};
    const QImage image = RenderChart(data, W, H);
    const QRgb grey = qRgb(128, 128, 128);
    int onLeft = 0, onBottom = 0, beside = 0;
    // The grey left edge is drawn on column 16 and the bottom edge on row 103. Column 17 holds no
    // grey, so the edges are one pixel wide.
    for (int y = 10; y < 100; ++y) onLeft += image.pixel(16, y) == grey;
    for (int x = 20; x < 200; ++x) onBottom += image.pixel(x, 103) == grey;
    for (int y = 10; y < 100; ++y) beside += image.pixel(17, y) == grey;
    EXPECT_GT(onLeft, 20);
    EXPECT_GT(onBottom, 40);
    EXPECT_EQ(beside, 0);
    // Labels under the frame and to its left are drawn (any non-black).
    int below = 0, left = 0;
    // Any non-black pixel counts here, since label colour and anti-aliasing are not fixed.
    for (int y = 105; y < H; ++y)
        for (int x = 16; x < 60; ++x) below += image.pixel(x, y) != qRgb(0, 0, 0);
    for (int y = 4; y < 100; ++y)
        for (int x = 0; x < 15; ++x) left += image.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_GT(below, 5);
    EXPECT_GT(left, 5);
}

// An owner that records the commands posted to it.
class Owner final : public QWidget {
public:
    std::vector<int> commands;

protected:
    // Command events are recorded by Id and marked handled. Every other event goes on to QWidget.
    bool event(QEvent* e) override
    {
        if (e->type() == CommandEvent::kType) {
            commands.push_back(static_cast<CommandEvent*>(e)->Id());
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(ChartWindow, ClosingPostsTheCloseCommandToTheOwner)
{
    Owner owner;
    auto* chart = new ChartWindow(&owner);
    chart->SetTitle(QStringLiteral("Mean"));
    chart->SetXRange(0, 10, 0);
    chart->SetYRange(0, 4095, 1);
    chart->SetRightMargin(40);
    EXPECT_TRUE(chart->AddSeries({{0, 1}, {5, 9}}, 2, ChartPenStyle::Dot, 0x00FF00, ""));
    chart->show();
    chart->Redraw();
    EXPECT_EQ(chart->windowTitle(), "Mean");
    EXPECT_EQ(chart->Data().rightMargin, 40);
    EXPECT_EQ(chart->Data().y.format, 1);
    // The plot widget fills the window with a 3-pixel inset on each side.
    EXPECT_EQ(chart->Plot()->geometry(), chart->rect().adjusted(3, 3, -3, -3));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The window's outer frame is placed against the bottom-right corner of the primary screen's
    // available area.
    EXPECT_EQ(chart->frameGeometry().right(), work.right());
    EXPECT_EQ(chart->frameGeometry().bottom(), work.bottom());

    chart->close();
    // Close only posts the command, so the owner gets it when the event loop next runs (9001
    // here).
    EXPECT_TRUE(owner.commands.empty()) << "posted, not sent";
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.commands, std::vector<int>{9001});
    EXPECT_FALSE(chart->isVisible());
    // The window still exists after close, so the test deletes it.
    delete chart;  // the owner's part
}

TEST(ChartWindow, TheEleventhSeriesIsIgnoredAndClearFreesAll)
{
    ChartWindow chart(nullptr);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(chart.AddSeries({{i, i}}, 1, ChartPenStyle::Solid, kRed, ""));
    // The window has the same ten-series limit as ChartData. The eleventh is refused even with a
    // label.
    EXPECT_FALSE(chart.AddSeries({{1, 1}}, 1, ChartPenStyle::Solid, kRed, "x"));
    EXPECT_EQ(chart.Data().Series().size(), 10u);
    chart.Clear();
    EXPECT_TRUE(chart.Data().Series().empty());
    chart.close();  // no owner: nothing to tell
}

}  // namespace
}  // namespace kordex::service_ui
