#include "bench/support/offscreenscreens.h"
#include "engine/typingengine.h"
#include "game/gamecontroller.h"
#include "game/preview/gamescenes.h"
#include "game/resultchart.h"
#include "game/resultsview.h"
#include "game/typinggameview.h"
#include "game/wordsview.h"
#include "ui/typingmetrics.h"

#include <QApplication>
#include <QImage>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

namespace {

QImage canvas(const QWidget& widget, double dpr) {
    QImage image((QSizeF(widget.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    return image;
}

void paint(QWidget& widget, QImage& image) {
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

// A key that changes one letter and back again, so that a run stays at the same place in the
// text: a wrong letter typed, then taken back.
void pressNextKey(TypingEngine& engine, bool& typed) {
    if (typed) {
        engine.backspace();
    } else {
        engine.type(QStringLiteral("x"));
    }
    typed = !typed;
}

// One keystroke (a letter, then its deletion, in turn) and the repaint of the words view.
void keystrokeRepaint(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    const TypingMetrics metrics(GameScenes::fontSize);
    TypingEngine engine(TestMode::time(120));
    WordsView view(&engine, metrics);
    view.setActive(true);
    GameScenes::typeWithMistakes(engine);
    QImage image = canvas(view, dpr);
    bool typed = false;
    while (state.KeepRunning()) {
        pressNextKey(engine, typed);
        paint(view, image);
    }
}
BENCHMARK(keystrokeRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One keystroke as the program meets it: the engine takes the key, the game screen (a translucent
// window on a screen of the given ratio) marks what changed, and the window's backing store
// clears and repaints that region.
void keystrokeOnScreen(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    QScreen* screen = OffscreenScreens::withRatio(dpr);
    if (screen == nullptr) {
        state.SkipWithError("no screen of this device pixel ratio");
        return;
    }
    GameScenes scenes(GameScenes::Scene::running);
    QWidget& window = scenes.view();
    OffscreenScreens::showTranslucent(window, screen);
    TypingEngine& engine = *scenes.game().engine();
    bool typed = false;
    while (state.KeepRunning()) {
        pressNextKey(engine, typed);
        OffscreenScreens::repaintMarked(window);
    }
}
BENCHMARK(keystrokeOnScreen)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void wholeScreen(benchmark::State& state, GameScenes::Scene scene) {
    const double dpr = static_cast<double>(state.range(0));
    GameScenes scenes(scene);
    QImage image = canvas(scenes.view(), dpr);
    while (state.KeepRunning()) {
        paint(scenes.view(), image);
    }
}
BENCHMARK_CAPTURE(wholeScreen, idle, GameScenes::Scene::idle)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(wholeScreen, running, GameScenes::Scene::running)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(wholeScreen, results, GameScenes::Scene::results)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

// The chart alone, the costliest part of the results screen: drawn afresh for a new result, and
// repainted from its kept picture on every later frame.
void resultChart(benchmark::State& state, bool fresh) {
    const double dpr = static_cast<double>(state.range(0));
    GameScenes scenes(GameScenes::Scene::results);
    ResultsView* results = scenes.view().resultsView();
    ResultChart* chart = results->chart();
    QImage image = canvas(*chart, dpr);
    while (state.KeepRunning()) {
        if (fresh) {
            chart->setResult(results->result());
        }
        paint(*chart, image);
    }
}
BENCHMARK_CAPTURE(resultChart, fresh, true)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(resultChart, kept, false)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Offscreen, with a screen of each device pixel ratio for the windows measured on screen.
    const OffscreenScreens screens;
    QApplication app(argc, argv);
    // Keep the user's stored mode out of reach of the controller.
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
