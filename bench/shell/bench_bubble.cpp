#include "shell/bubblemotion.h"
#include "shell/bubbleshadow.h"
#include "shell/bubblestate.h"
#include "shell/bubbleview.h"
#include "shell/glassbody.h"
#include "shell/glowmask.h"
#include "shell/imageblur.h"
#include "ui/theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr double notchHeight = 37;

QImage target(double dpr) {
    QImage image(static_cast<int>(940 * dpr), static_cast<int>((notchHeight + 460) * dpr),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// A screen stand-in: a few lines of text in the interface's colours.
QWidget* placeholder(BubbleScreen screen) {
    static const char* names[] = {"auth", "game", "leaderboard"};
    auto* label = new QLabel(QStringLiteral("%1 screen\n\nthe quick brown fox jumps over the "
                                            "lazy dog")
                                 .arg(QLatin1String(names[static_cast<int>(screen)])));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 22px;").arg(Theme::text.name()));
    return label;
}

// The bubble on a hand-driven clock, as the panel holds it.
struct Bubble {
    explicit Bubble(BubbleScreen screen = BubbleScreen::game) {
        state.setNotchSize({180, notchHeight});
        state.setScreen(screen);
        view = std::make_unique<BubbleView>(&state, placeholder, nullptr, [this] { return now; });
        view->resize(940, static_cast<int>(notchHeight) + 460);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
    }
    void open() {
        state.animate(BubbleMotion::open, [this] { state.setIsOpen(true); });
    }
    void advance(double seconds) {
        now += seconds;
        view->advanceFrame();
    }

    double now = 1000;
    BubbleState state;
    std::unique_ptr<BubbleView> view;
};

// One full frame of the open bubble (shadow, glass, content, glow), the glow turning.
void openFrame(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    QImage image = target(dpr);
    Bubble bubble;
    bubble.open();
    bubble.advance(2);
    bubble.view->render(&image);
    while (state.KeepRunning()) {
        bubble.advance(1.0 / 60);
        image.fill(Qt::transparent);
        bubble.view->render(&image);
    }
}
BENCHMARK(openFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Frames of the opening spring, whose changing outline prepares the shadow and glow again.
void openingFrame(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    QImage image = target(dpr);
    Bubble bubble;
    int frame = 0;
    while (state.KeepRunning()) {
        if (frame % 20 == 0) {
            state.PauseTiming();
            bubble.state.setIsOpen(false);
            bubble.advance(1);
            bubble.open();
            state.ResumeTiming();
        }
        ++frame;
        bubble.advance(1.0 / 60);
        image.fill(Qt::transparent);
        bubble.view->render(&image);
    }
}
BENCHMARK(openingFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One frame at a point of the opening spring (milliseconds after the opening began), the
// outline moving a millisecond's worth between frames.
void openingFrameAt(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    const double at = static_cast<double>(state.range(1)) / 1000;
    QImage image = target(dpr);
    Bubble bubble;
    // Opened and closed once, as the panel's first showing does, so what is prepared per size
    // is ready before the measured frames.
    bubble.open();
    bubble.advance(2);
    bubble.view->render(&image);
    bubble.state.setIsOpen(false);
    bubble.advance(1);
    bubble.view->render(&image);
    bubble.open();
    const double start = bubble.now;
    int frame = 0;
    while (state.KeepRunning()) {
        bubble.now = start + at + 0.001 * (frame++ % 2);
        bubble.view->advanceFrame();
        image.fill(Qt::transparent);
        bubble.view->render(&image);
    }
}
BENCHMARK(openingFrameAt)
    ->ArgsProduct({{1, 2}, {30, 60, 100, 160, 250}})
    ->ArgNames({"dpr", "ms"})
    ->Unit(benchmark::kMillisecond);

void glowFrame(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    QImage image = target(dpr);
    GlowMask mask;
    mask.prepare({QSizeF(820, 317), 16, 38, dpr});
    double angle = 0;
    while (state.KeepRunning()) {
        QPainter painter(&image);
        mask.paint(painter, QPointF(60, 0), Theme::siri, angle, 1);
        angle += 0.8;
    }
    state.counters["pixels"] = static_cast<double>(mask.pixelCount());
}
BENCHMARK(glowFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The open glow bent onto an outline half-way through the opening.
void glowWarpedFrame(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    QImage image = target(dpr);
    GlowMask mask;
    mask.prepare({QSizeF(820, 317), 16, 38, dpr});
    const OutlineWarp warp = mask.warpOnto({QSizeF(610, 190), 12, 27});
    double angle = 0;
    while (state.KeepRunning()) {
        QPainter painter(&image);
        mask.paint(painter, QPointF(165, 0), Theme::siri, angle, 1, warp);
        angle += 0.8;
    }
}
BENCHMARK(glowWarpedFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void shadowWarped(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    QImage image = target(dpr);
    BubbleShadow shadow;
    shadow.prepare({QSizeF(820, 317), 16, 38, dpr});
    const OutlineWarp warp = shadow.warpOnto({QSizeF(610, 190), 12, 27});
    while (state.KeepRunning()) {
        QPainter painter(&image);
        shadow.paint(painter, QPointF(165, 0), 0.4, warp);
    }
}
BENCHMARK(shadowWarped)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The appearing content's blur: the screen at two thirds of a pixel per point, blurred by
// `sigma` points (3 is the middle of the appearance).
void contentBlur(benchmark::State& state) {
    const double sigma = static_cast<double>(state.range(0));
    QImage source(547, 218, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::transparent);
    {
        QPainter painter(&source);
        painter.setPen(Theme::text);
        for (int line = 0; line < 8; ++line) {
            painter.drawText(20, 30 + line * 24, QStringLiteral("the quick brown fox jumps over"));
        }
    }
    while (state.KeepRunning()) {
        QImage image = source.copy();
        blurImage(image, sigma * 2 / 3);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(contentBlur)->Arg(1)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond);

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
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
