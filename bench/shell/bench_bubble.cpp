#include "shell/bubbleshadow.h"
#include "shell/glassbody.h"
#include "shell/glowmask.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <array>
#include <benchmark/benchmark.h>

namespace {

const std::array<QColor, 7> colours{{
    {188, 130, 243},
    {245, 185, 234},
    {141, 159, 255},
    {255, 103, 120},
    {255, 186, 113},
    {198, 134, 255},
    {188, 130, 243},
}};

QImage target(double dpr) {
    QImage image(static_cast<int>(940 * dpr), static_cast<int>(497 * dpr),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

void glowFrame(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    QImage image = target(dpr);
    GlowMask mask;
    mask.prepare({QSizeF(820, 317), 16, 38, dpr});
    double angle = 0;
    while (state.KeepRunning()) {
        QPainter painter(&image);
        mask.paint(painter, QPointF(60, 0), colours, angle, 1);
        angle += 0.8;
    }
    state.counters["pixels"] = static_cast<double>(mask.pixelCount());
}
BENCHMARK(glowFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void glowPrepare(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    GlowMask mask;
    double height = 300;
    while (state.KeepRunning()) {
        mask.prepare({QSizeF(820, height), 16, 38, dpr});
        height += 0.25;
    }
}
BENCHMARK(glowPrepare)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void shadowAndGlass(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    QImage image = target(dpr);
    BubbleShadow shadow;
    shadow.prepare({QSizeF(820, 317), 16, 38, dpr});
    const GlassBody glass{{16, 38, true, 0}, 1};
    while (state.KeepRunning()) {
        QPainter painter(&image);
        shadow.paint(painter, QPointF(60, 0), 0.55);
        glass.paint(painter, QRectF(60, 0, 820, 317));
    }
}
BENCHMARK(shadowAndGlass)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void shadowPrepare(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    BubbleShadow shadow;
    double height = 300;
    while (state.KeepRunning()) {
        shadow.prepare({QSizeF(820, height), 16, 38, dpr});
        height += 0.25;
    }
}
BENCHMARK(shadowPrepare)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
