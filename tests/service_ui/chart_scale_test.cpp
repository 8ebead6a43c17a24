// The chart's scale rule, labels and series table.
#include <gtest/gtest.h>

#include "service_ui/chart_scale.h"

namespace kordex::service_ui {
namespace {

TEST(ChartScale, PointsLandByTheScaleRule)
{
    // W 216, H 120, margin 4: sx = (216 - 4 - 16) / 98 = 2, sy = (120 - 20) / 50 = 2.
    const ChartScale scale(216, 120, 4, ChartAxis{2, 100, 0}, ChartAxis{-10, 40, 0});
    // Frame left 16 and bottom 104 follow from a 216x120 plot with margin 4. For example, (51,15)
    // maps to x = 16 + (51-2)*2 = 114 and y = 104 - (15+10)*2 = 54.
    EXPECT_DOUBLE_EQ(scale.ScaleX(), 2.0);
    EXPECT_DOUBLE_EQ(scale.ScaleY(), 2.0);
    struct Case {
        ChartPoint point;
        int x, y;
    };
    const Case cases[] = {
        {{2, -10}, 16, 104},   // the minimum at the frame's bottom left
        {{100, 40}, 212, 4},   // the maximum at its top right
        {{51, 15}, 114, 54},
        {{0, -20}, 12, 124},   // outside the ranges: outside the frame
        {{150, 60}, 312, -36},
    };
    for (const Case& c : cases) {
        const PlotPoint at = scale.Map(c.point);
        EXPECT_EQ(at.x, c.x) << c.point.x << "," << c.point.y;
        EXPECT_EQ(at.y, c.y) << c.point.x << "," << c.point.y;
    }
    // The frame spans 16..212 across (216 minus the margin 4) and 4..104 down (120 minus 16).
    EXPECT_EQ(scale.FrameLeft(), 16);
    EXPECT_EQ(scale.FrameTop(), 4);
    EXPECT_EQ(scale.FrameRight(), 212);
    EXPECT_EQ(scale.FrameBottom(), 104);
}

TEST(ChartScale, CoordinatesAreTruncated)
{
    // sx = (100 - 40 - 16) / 3 = 14.67; sy = (60 - 20) / 3 = 13.33.
    const ChartScale scale(100, 60, 40, ChartAxis{0, 3, 0}, ChartAxis{0, 3, 0});
    // Pixel positions drop the fraction rather than round it, so 30.67 lands on 30 and 45.33 on
    // 45.
    const PlotPoint at = scale.Map({1, 1});
    EXPECT_EQ(at.x, 30);   // 16 + 14.67
    EXPECT_EQ(at.y, 30);   // 60 - 16 - 13.33 = 30.67
    const PlotPoint right = scale.Map({2, 2});
    EXPECT_EQ(right.x, 45);  // 16 + 29.33
    EXPECT_EQ(right.y, 17);  // 44 - 26.67 = 17.33
}

TEST(ChartScale, EmptyRangesAndWildPointsStayFinite)
{
    // When an axis has min equal to max the scale does not blow up. The point lands on the frame's
    // left edge (16) and its bottom (100 - 16 = 84).
    const ChartScale flat(200, 100, 4, ChartAxis{5, 5, 0}, ChartAxis{7, 7, 0});
    EXPECT_EQ(flat.Map({5, 7}).x, 16);
    EXPECT_EQ(flat.Map({5, 7}).y, 84);
    const ChartScale scale(200, 100, 4, ChartAxis{0, 1, 0}, ChartAxis{0, 1, 0});
    // Extreme values are clamped to kCoordinateLimit. INT32_MIN on y lies far below the frame,
    // which is a large positive pixel y, so both coordinates hit the same limit.
    const PlotPoint far = scale.Map({INT32_MAX, INT32_MIN});
    EXPECT_EQ(far.x, static_cast<int>(ChartScale::kCoordinateLimit));
    EXPECT_EQ(far.y, static_cast<int>(ChartScale::kCoordinateLimit));
}

TEST(ChartScale, AxisLabelsFollowTheirFormatCode)
{
    struct Case {
        int value, format;
        const char* text;
    };
    // Format codes 0..3 give that many decimals, so 1234 with code 2 prints "12.34" and -5 with
    // code 1 prints "-0.5". Codes outside that range, such as 9 and -1, print the plain integer.
    const Case cases[] = {
        {1234, 0, "1234"}, {1234, 1, "123.4"}, {1234, 2, "12.34"}, {1234, 3, "1.234"},
        {-5, 1, "-0.5"},   {7, 9, "7"},        {7, -1, "7"},
    };
    for (const Case& c : cases) EXPECT_EQ(AxisLabel(c.value, c.format), c.text) << c.value << " " << c.format;
}

TEST(ChartScale, LabelsSplitAtTabs)
{
    // An empty string yields no labels rather than one empty label. Every tab separates, so
    // doubled or trailing tabs yield empty labels.
    EXPECT_TRUE(SplitLabels("").empty());
    EXPECT_EQ(SplitLabels("one"), (std::vector<std::string>{"one"}));
    EXPECT_EQ(SplitLabels("a\tb\t\tc"), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(SplitLabels("a\t"), (std::vector<std::string>{"a", ""}));
}

TEST(ChartScale, AtMostTenSeries)
{
    ChartData data;
    // kMaxChartSeries is 10, as the size check below confirms. Empty series still take a slot.
    for (int i = 0; i < kMaxChartSeries; ++i) EXPECT_TRUE(data.AddSeries(ChartSeries{}));
    ChartSeries eleventh;
    eleventh.points = {{1, 2}};
    EXPECT_FALSE(data.AddSeries(eleventh));
    EXPECT_EQ(data.Series().size(), 10u);
    data.Clear();
    EXPECT_TRUE(data.Series().empty());
    // Clear removes the series but leaves rightMargin at 4.
    EXPECT_EQ(data.rightMargin, 4);
}

}  // namespace
}  // namespace kordex::service_ui
