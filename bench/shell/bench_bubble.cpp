#include "game/common/theme.h"
#include "shell/bubblemotion.h"
#include "shell/bubbleshadow.h"
#include "shell/bubblestate.h"
#include "shell/bubbleview.h"
#include "shell/glassbody.h"
#include "shell/glowmask.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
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

// The bubble over a plain desktop-like backdrop, so the shadow and the glass show.
void save(Bubble& bubble, const QString& path) {
    const double dpr = 2;
    QImage image = target(dpr);
    QPainter painter(&image);
    QLinearGradient backdrop(0, 0, 0, 497);
    backdrop.setColorAt(0, QColor(58, 74, 102));
    backdrop.setColorAt(1, QColor(120, 96, 128));
    painter.fillRect(QRectF(0, 0, 940, 497), backdrop);
    painter.end();
    bubble.view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.save(path);
}

void saveScreenshots(const QString& directory) {
    QDir().mkpath(directory);
    {
        Bubble bubble;
        save(bubble, directory + QStringLiteral("/closed.png"));
        bubble.open();
        bubble.advance(0.09);
        save(bubble, directory + QStringLiteral("/opening.png"));
    }
    for (const auto& [screen, name] :
         {std::pair{BubbleScreen::game, "open-game"}, std::pair{BubbleScreen::auth, "open-auth"},
          std::pair{BubbleScreen::leaderboard, "open-leaderboard"}}) {
        Bubble bubble(screen);
        bubble.open();
        bubble.advance(2);
        save(bubble, directory + QLatin1Char('/') + QLatin1String(name) + ".png");
    }
}

} // namespace

// Usage: bench_bubble [--screenshots <directory>] [benchmark flags]
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--screenshots") {
            saveScreenshots(QString::fromLocal8Bit(argv[i + 1]));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
