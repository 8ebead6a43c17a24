// The chart's scale rule and label texts.
#include "service_ui/chart_scale.h"

#include <algorithm>
#include <utility>

#include "platform/text.h"

namespace kordex::service_ui {
namespace {

// The range of an axis as a divisor: never zero.
double Span(const ChartAxis& axis)
{
    // The difference is taken in double, so maximum - minimum of two large ints cannot overflow. A
    // zero range becomes 1, which avoids a division by zero.
    const double span = static_cast<double>(axis.maximum) - axis.minimum;
    return span != 0.0 ? span : 1.0;
}

// Truncated toward zero, as the drawing has always done, after holding the
// value inside the coordinate limit.
int Truncated(double value)
{
    // The value is clamped before the cast, because converting a double outside int's range is
    // undefined. The cast then truncates toward zero, so -2.7 becomes -2.
    return static_cast<int>(std::clamp(value, -ChartScale::kCoordinateLimit, ChartScale::kCoordinateLimit));
}

}  // namespace

// Once kMaxChartSeries series are held, a new one is refused with false and the chart is left
// unchanged.
bool ChartData::AddSeries(ChartSeries series)
{
    if (static_cast<int>(series_.size()) >= kMaxChartSeries) return false;
    series_.push_back(std::move(series));
    return true;
}

// Empty text gives no labels. Otherwise n tabs give n+1 labels, so "a\t\tb" gives "a", "" and "b",
// and a trailing tab gives an empty last label.
std::vector<std::string> SplitLabels(std::string_view text)
{
    std::vector<std::string> labels;
    if (text.empty()) return labels;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = text.find('\t', start);
        labels.emplace_back(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return labels;
}

// format is the number of implied decimals: with format 2, 1234 shows as "12.34". Any other format
// prints the integer as it is.
std::string AxisLabel(int value, int format)
{
    switch (format) {
    case 1: return platform::Format("%.1f", value * 0.1);
    case 2: return platform::Format("%.2f", value * 0.01);
    case 3: return platform::Format("%.3f", value * 0.001);
    default: return platform::Format("%d", value);
    }
}

// The factors are pixels per axis unit. With width 400, rightMargin 20 and an x span of 100, sx_
// is (380 - kChartLeftMargin) / 100.
ChartScale::ChartScale(int width, int height, int rightMargin, const ChartAxis& x, const ChartAxis& y)
    : width_(width), height_(height), rightMargin_(rightMargin), x_(x), y_(y),
      sx_((static_cast<double>(width) - rightMargin - kChartLeftMargin) / Span(x)),
      sy_((static_cast<double>(height) - kChartVerticalRoom) / Span(y))
{
}

// Larger y values are drawn higher: y is measured upward from the line that lies
// kChartBottomMargin above the bottom edge.
PlotPoint ChartScale::Map(ChartPoint point) const
{
    const double dx = (static_cast<double>(point.x) - x_.minimum) * sx_;
    const double dy = (static_cast<double>(point.y) - y_.minimum) * sy_;
    return {Truncated(kChartLeftMargin + dx), Truncated(height_ - kChartBottomMargin - dy)};
}

}  // namespace kordex::service_ui
