// The chart window's data and geometry, without Qt: its series, axis
// ranges and label formats, and where a point lands in the plot.
//
// Plot of width W and height H: the frame runs from (16, 4) to
// (W - right margin, H - 16); a point (x, y) lands at
//   (16 + (x - xmin) * sx, H - 16 - (y - ymin) * sy), truncated, with
//   sx = (W - right margin - 16) / (xmax - xmin), sy = (H - 20) / (ymax - ymin).
// Points outside the ranges land outside the frame; nothing is clipped.
//
// Thread: any; a ChartData belongs to one thread (the chart window's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kordex::service_ui {

inline constexpr int kMaxChartSeries = 10;
inline constexpr int kDefaultChartRightMargin = 4;
// The plot's fixed margins (pixels).
inline constexpr int kChartLeftMargin = 16;
inline constexpr int kChartTopMargin = 4;
inline constexpr int kChartBottomMargin = 16;
// The vertical room of the y scale: H - 20.
inline constexpr int kChartVerticalRoom = 20;

struct ChartPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

enum class ChartPenStyle { Solid, Dash, Dot, DashDot, DashDotDot, None };

struct ChartSeries {
    std::vector<ChartPoint> points;
    int penWidth = 1;
    ChartPenStyle penStyle = ChartPenStyle::Solid;
    std::uint32_t colour = 0xFFFFFF;  // 0xRRGGBB
    // One label per point (SplitLabels); a series with labels is drawn as
    // marked points, one without as a polyline.
    std::vector<std::string> labels;
    bool Marked() const { return !labels.empty(); }
};

// An axis: its range and the format code of its labels (AxisLabel).
struct ChartAxis {
    int minimum = 0;
    int maximum = 100;
    int format = 0;
};

// The chart's content. The series are owned here and freed by Clear.
class ChartData {
public:
    // Adds a series; false (and nothing added) when kMaxChartSeries are
    // there already.
    bool AddSeries(ChartSeries series);
    void Clear() { series_.clear(); }
    const std::vector<ChartSeries>& Series() const { return series_; }

    ChartAxis x;
    ChartAxis y;
    int rightMargin = kDefaultChartRightMargin;

private:
    std::vector<ChartSeries> series_;
};

// A label text split at its tab characters, one label per point; an empty
// text gives no labels.
std::vector<std::string> SplitLabels(std::string_view text);

// An axis label: format 0 "%d" of the value; 1 "%.1f" of value x 0.1;
// 2 "%.2f" of value x 0.01; 3 "%.3f" of value x 0.001; any other code as 0.
std::string AxisLabel(int value, int format);

struct PlotPoint {
    int x = 0;
    int y = 0;
};

// Where points land in a plot of the given size.
class ChartScale {
public:
    // An axis whose minimum equals its maximum is scaled as if it spanned
    // one unit (its points land on the frame's left or bottom edge).
    ChartScale(int width, int height, int rightMargin, const ChartAxis& x, const ChartAxis& y);

    PlotPoint Map(ChartPoint point) const;
    double ScaleX() const { return sx_; }
    double ScaleY() const { return sy_; }

    // The frame's corners.
    int FrameLeft() const { return kChartLeftMargin; }
    int FrameTop() const { return kChartTopMargin; }
    int FrameRight() const { return width_ - rightMargin_; }
    int FrameBottom() const { return height_ - kChartBottomMargin; }

    // A coordinate beyond this distance from the plot is held there, so a
    // wild point never overflows the integer it is drawn at.
    static constexpr double kCoordinateLimit = 1 << 20;

private:
    int width_;
    int height_;
    int rightMargin_;
    ChartAxis x_;
    ChartAxis y_;
    double sx_;
    double sy_;
};

}  // namespace kordex::service_ui
