// The chart window: draws what chart_scale computes.
#include "service_ui/chart_window.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

#include "service_ui/command_event.h"

namespace kordex::service_ui {
namespace {

constexpr int kPlotInset = 3;
constexpr QSize kInitialSize(420, 280);
constexpr QRgb kFrameGrey = qRgb(128, 128, 128);
// Label fonts (pixel heights): the turned y labels, the x labels, the
// point labels.
constexpr int kYLabelHeight = 12;
constexpr int kXLabelHeight = 14;
constexpr int kPointLabelHeight = 12;
// Lines leave out their last pixel (flat caps), as the plots always have:
// a marker's strokes run from 4 pixels before the point to 3
// after it, 8 pixels each. A marker's label has its top-left corner 4
// pixels right of and 14 above the point.
constexpr int kMarkerHalf = 4;
constexpr QPoint kPointLabelOffset(4, -14);

QFont ArialOf(int pixelHeight)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelHeight);
    return font;
}

Qt::PenStyle QtStyle(ChartPenStyle style)
{
    switch (style) {
    case ChartPenStyle::Solid: return Qt::SolidLine;
    case ChartPenStyle::Dash: return Qt::DashLine;
    case ChartPenStyle::Dot: return Qt::DotLine;
    case ChartPenStyle::DashDot: return Qt::DashDotLine;
    case ChartPenStyle::DashDotDot: return Qt::DashDotDotLine;
    case ChartPenStyle::None: return Qt::NoPen;
    }
    return Qt::SolidLine;
}

QString LabelOf(int value, int format)
{
    return QString::fromStdString(AxisLabel(value, format));
}

// A y label turned 90 degrees (read from the bottom up), its baseline on
// the frame's left margin, ending at bottomY.
void DrawTurned(QPainter& p, const QString& text, int bottomY)
{
    p.save();
    p.translate(kChartLeftMargin - 3, bottomY);
    p.rotate(-90);
    p.drawText(0, 0, text);
    p.restore();
}

void DrawAxisLabels(QPainter& p, const ChartData& data, const ChartScale& scale, int height)
{
    p.setPen(QColor(kFrameGrey));
    p.setFont(ArialOf(kYLabelHeight));
    const QString yMax = LabelOf(data.y.maximum, data.y.format);
    DrawTurned(p, yMax, scale.FrameTop() + p.fontMetrics().horizontalAdvance(yMax));
    DrawTurned(p, LabelOf(data.y.minimum, data.y.format), scale.FrameBottom());

    p.setFont(ArialOf(kXLabelHeight));
    const int strip = height - scale.FrameBottom();
    const QRect under(scale.FrameLeft(), scale.FrameBottom(), scale.FrameRight() - scale.FrameLeft(), strip);
    p.drawText(under, Qt::AlignLeft | Qt::AlignVCenter, LabelOf(data.x.minimum, data.x.format));
    p.drawText(under, Qt::AlignRight | Qt::AlignVCenter, LabelOf(data.x.maximum, data.x.format));
}

void DrawSeries(QPainter& p, const ChartSeries& series, const ChartScale& scale)
{
    const QColor colour(QRgb(0xFF000000u | series.colour));
    QPen pen(colour, series.penWidth, QtStyle(series.penStyle), Qt::FlatCap);
    p.setPen(pen);
    if (!series.Marked()) {
        if (series.points.size() < 2) return;  // one point makes no line
        QPolygon line;
        for (const ChartPoint& point : series.points) {
            const PlotPoint at = scale.Map(point);
            line << QPoint(at.x, at.y);
        }
        p.drawPolyline(line);
        return;
    }
    p.setFont(ArialOf(kPointLabelHeight));
    for (std::size_t i = 0; i < series.points.size(); ++i) {
        const PlotPoint at = scale.Map(series.points[i]);
        p.setPen(pen);
        p.drawLine(at.x - kMarkerHalf, at.y, at.x + kMarkerHalf, at.y);
        p.drawLine(at.x, at.y - kMarkerHalf, at.x, at.y + kMarkerHalf);
        if (i >= series.labels.size()) continue;
        p.setPen(colour);
        const QPoint topLeft = QPoint(at.x, at.y) + kPointLabelOffset;
        p.drawText(QRect(topLeft, QSize(1000, kPointLabelHeight + 4)), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromStdString(series.labels[i]));
    }
}

// The plot control: draws the chart into a picture of its size, then the
// picture into itself.
class PlotWidget final : public QWidget {
public:
    PlotWidget(const ChartData& data, QWidget* parent) : QWidget(parent), data_(data) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, RenderChart(data_, width(), height()));
    }

private:
    const ChartData& data_;
};

}  // namespace

QImage RenderChart(const ChartData& data, int width, int height)
{
    QImage image(qMax(width, 1), qMax(height, 1), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    const ChartScale scale(width, height, data.rightMargin, data.x, data.y);
    p.setPen(QPen(QColor(kFrameGrey), 1, Qt::DotLine));
    // The frame's lines lie on its left and top corner and just inside its
    // right and bottom one.
    p.drawRect(scale.FrameLeft(), scale.FrameTop(), scale.FrameRight() - scale.FrameLeft() - 1,
               scale.FrameBottom() - scale.FrameTop() - 1);
    DrawAxisLabels(p, data, scale, height);
    for (const ChartSeries& series : data.Series()) DrawSeries(p, series, scale);
    return image;
}

ChartWindow::ChartWindow(QWidget* owner) : QWidget(owner, Qt::Window), owner_(owner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPlotInset, kPlotInset, kPlotInset, kPlotInset);
    plot_ = new PlotWidget(data_, this);
    layout->addWidget(plot_);
    resize(kInitialSize);
}

void ChartWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (placed_) return;
    // The window frame is known once the window is shown: the frame's
    // bottom right goes to the work area's.
    placed_ = true;
    QScreen* screen = owner_ != nullptr && owner_->screen() != nullptr ? owner_->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect work = screen->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(work.right() + 1 - outer.width(), work.bottom() + 1 - outer.height());
}

void ChartWindow::Clear()
{
    data_.Clear();
}

bool ChartWindow::AddSeries(std::vector<ChartPoint> points, int penWidth, ChartPenStyle penStyle, std::uint32_t colour,
                            std::string_view labels)
{
    ChartSeries series;
    series.points = std::move(points);
    series.penWidth = penWidth;
    series.penStyle = penStyle;
    series.colour = colour;
    series.labels = SplitLabels(labels);
    return data_.AddSeries(std::move(series));
}

void ChartWindow::SetXRange(int minimum, int maximum, int format)
{
    data_.x = {minimum, maximum, format};
}

void ChartWindow::SetYRange(int minimum, int maximum, int format)
{
    data_.y = {minimum, maximum, format};
}

void ChartWindow::SetRightMargin(int pixels)
{
    data_.rightMargin = pixels;
}

void ChartWindow::Redraw()
{
    plot_->update();
}

void ChartWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (owner_ != nullptr) PostCommand(owner_, kChartClosedCommand);
}

}  // namespace kordex::service_ui
