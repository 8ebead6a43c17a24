// kordex-service-shots: pictures of the service tools for the
// documentation. A small Qt host over the library's static parts: it makes
// a library object on the settings file it is given, opens the chart window
// with demonstration data and two of the dialogs, and grabs each into a PNG
// file of the output folder:
//   service-chart.png               the chart window (aging curves and a
//                                   labelled grey curve)
//   service-frame-operations.png    the frame operations dialog
//   service-detector-settings.png   the detector settings dialog
//
//   kordex-service-shots <settings file> <output folder>
//
// Run it on an X display (scripts/screenshots-service uses Xvfb), or with
// QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QRadioButton>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/library.h"
#include "service_ui/chart_window.h"
#include "service_ui/detector_settings_dialog.h"
#include "service_ui/frame_operations_dialog.h"

namespace {

using kordex::service_ui::ChartPenStyle;
using kordex::service_ui::ChartPoint;

bool Grab(QWidget& window, const QString& folder, const char* name)
{
    window.show();
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "kordex-service-shots: cannot write %s\n", path.toUtf8().constData());
        return false;
    }
    std::printf("%s\n", path.toUtf8().constData());
    return true;
}

// An aging run of 120 frames: the mean settling from a warm start, and its
// noise, in grey levels; and a grey curve with its three labelled points.
void FillChart(kordex::service_ui::ChartWindow& chart)
{
    std::vector<ChartPoint> mean, noise;
    for (int frame = 0; frame <= 120; ++frame) {
        const double settle = std::exp(-frame / 25.0);
        mean.push_back({frame, static_cast<int>(1850 + 420 * settle + 25 * std::sin(frame * 0.7))});
        noise.push_back({frame, static_cast<int>(310 + 90 * settle + 12 * std::cos(frame * 1.3))});
    }
    chart.SetTitle(QStringLiteral("Aging: mean and noise per frame"));
    chart.SetXRange(0, 120, 0);
    chart.SetYRange(0, 2500, 0);
    chart.SetRightMargin(40);
    chart.AddSeries(std::move(mean), 2, ChartPenStyle::Solid, 0x40E040, "");
    chart.AddSeries(std::move(noise), 1, ChartPenStyle::Solid, 0xF0C020, "");
    chart.AddSeries({{20, 1500}, {60, 1000}, {100, 600}}, 1, ChartPenStyle::Solid, 0x60A0FF, "air\twater\tbone");
    chart.resize(560, 320);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kordex-service-shots <settings file> <output folder>\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder);
    kordex::Library library(QDir(folder).filePath(QStringLiteral("libkordex.so")).toStdString(), argv[1]);

    bool ok = true;
    {
        kordex::service_ui::ChartWindow chart(nullptr);
        FillChart(chart);
        ok = Grab(chart, folder, "service-chart.png") && ok;
    }
    {
        const kordex::FrameGeometry& g = library.settings.geometry;
        kordex::service_ui::FrameOperationsDialog dialog(library, nullptr, g.frameWidth, g.frameHeight);
        for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
            if (radio->text() == QStringLiteral("Difference logical (XOR)")) radio->setChecked(true);
        ok = Grab(dialog, folder, "service-frame-operations.png") && ok;
        dialog.hide();
    }
    {
        kordex::service_ui::DetectorSettingsDialog dialog(library, nullptr);
        ok = Grab(dialog, folder, "service-detector-settings.png") && ok;
        dialog.hide();
    }
    return ok ? 0 : 1;
}
