// ChartWindow: a small modeless window that plots up to ten series of
// integer points inside fixed axis ranges (scale rule and label texts in
// chart_scale.h). A series is a polyline, or -- with labels -- a cross at
// each point with the point's label beside it. The aging page plots mean
// or noise per frame, the three-point curve page its grey curve, the
// calibration pages their data.
//
// Owner and lifetime: the owner (a page) creates the window, which appears
// at the bottom right of the screen's work area. When the user closes it,
// the window hides and posts the owner the command kChartClosedCommand (a
// CommandEvent); the owner then deletes the window and updates its own
// controls. Without an owner the window only hides.
//
// Thread: the interface thread.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <string_view>
#include <vector>

#include "service_ui/chart_scale.h"

namespace kordex::service_ui {

inline constexpr int kChartClosedCommand = 9001;

// The plot of data in a width x height picture: black, the dotted grey
// frame, the axis labels, then each series with its own pen.
QImage RenderChart(const ChartData& data, int width, int height);

class ChartWindow final : public QWidget {
public:
    explicit ChartWindow(QWidget* owner);

    // Frees all series.
    void Clear();
    // Adds a series (ignored when ten are there already: false). The chart
    // keeps the points. labels: one per point, separated by tabs; empty for
    // a polyline. colour 0xRRGGBB.
    bool AddSeries(std::vector<ChartPoint> points, int penWidth, ChartPenStyle penStyle, std::uint32_t colour,
                   std::string_view labels);
    void SetXRange(int minimum, int maximum, int format);
    void SetYRange(int minimum, int maximum, int format);
    // The right margin of the plot in pixels (4 unless set).
    void SetRightMargin(int pixels);
    void SetTitle(const QString& title) { setWindowTitle(title); }
    // Draws the plot anew.
    void Redraw();

    const ChartData& Data() const { return data_; }
    // The plot control, which follows the window's size with a 3-pixel inset.
    QWidget* Plot() const { return plot_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ChartData data_;
    QWidget* plot_ = nullptr;
    QPointer<QWidget> owner_;
    bool placed_ = false;
};

}  // namespace kordex::service_ui
