#include "engine/seededrandomsource.h"
#include "engine/typingengine.h"
#include "engine/wordlist.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr qsizetype benchCharsPerLine = 46;

// A running time test long enough never to end, with `wordsTyped` words typed correctly.
std::unique_ptr<TypingEngine> engineAfter(qsizetype wordsTyped) {
    auto engine = std::make_unique<TypingEngine>(
        TestMode::time(1'000'000),
        WordGenerator(WordList::english200(), std::make_unique<SeededRandomSource>(7)),
        [] { return 0.0; });
    engine->setCharsPerLine(benchCharsPerLine);
    for (qsizetype i = 0; i < wordsTyped; ++i) {
        engine->type(engine->words().at(i));
        engine->type(QStringLiteral(" "));
    }
    return engine;
}

// One iteration is two keystrokes, each with its re-layout: the next correct letter, then a
// backspace that takes it away again, so that the position in the test stays put.
void keystrokes(benchmark::State& state, qsizetype wordsTyped) {
    auto engine = engineAfter(wordsTyped);
    const QString letter = engine->words().at(engine->currentIndex()).left(1);
    for (auto _ : state) {
        engine->type(letter);
        engine->backspace();
        benchmark::DoNotOptimize(engine->caret());
    }
    state.counters["seconds_per_keystroke"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["word"] = static_cast<double>(engine->currentIndex());
}

void BM_KeystrokeEarly(benchmark::State& state) {
    keystrokes(state, 5);
}

void BM_KeystrokeLate(benchmark::State& state) {
    keystrokes(state, 2000);
}

void BM_ComputeResultAfter2000Words(benchmark::State& state) {
    auto engine = engineAfter(2000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine->computeResult(60.0));
    }
}

} // namespace

BENCHMARK(BM_KeystrokeEarly);
BENCHMARK(BM_KeystrokeLate);
BENCHMARK(BM_ComputeResultAfter2000Words)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // The engine's timer needs an application object on this thread.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
