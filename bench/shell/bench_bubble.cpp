#include "account/accountbutton.h"
#include "account/accountmodel.h"
#include "account/authview.h"
#include "account/backendclient.h"
#include "account/filesessionstorage.h"
#include "account/leaderboardview.h"
#include "bench/support/offscreenscreens.h"
#include "bench/support/poolwork.h"
#include "engine/seededrandomsource.h"
#include "engine/typingengine.h"
#include "engine/wordgenerator.h"
#include "engine/wordlist.h"
#include "game/gamecontroller.h"
#include "game/typinggameview.h"
#include "shell/bubblemotion.h"
#include "shell/bubbleshadow.h"
#include "shell/bubblestate.h"
#include "shell/bubbleview.h"
#include "shell/glassbody.h"
#include "shell/glowmask.h"
#include "shell/imageblur.h"
#include "shell/largeblocks.h"
#include "shell/notchpanel.h"
#include "shell/outlineclip.h"
#include "shell/siriglow.h"
#include "ui/frameticker.h"
#include "ui/theme.h"
#include "ui/typingmetrics.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <utility>
#include <vector>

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

// The bubble on a hand-driven clock, as the panel holds it: in `window`, filling it, or on its
// own and never shown on a screen.
struct Bubble {
    explicit Bubble(QWidget* window = nullptr,
                    const BubbleView::ScreenFactory& screens = placeholder) {
        state.setNotchSize({180, notchHeight});
        state.setScreen(BubbleScreen::game);
        view = std::make_unique<BubbleView>(&state, screens, nullptr, [this] { return now; });
        if (window != nullptr) {
            auto* layout = new QVBoxLayout(window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(view.get());
            window->resize(940, static_cast<int>(notchHeight) + 460);
            return;
        }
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

// CPU time in seconds of `clock`: a frame is timed by the work it does, which the load of other
// processes does not stretch as it stretches the wall clock.
double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A frame's CPU time on the thread that paints it, on Qt's pool of threads and in the whole
// process. The raster engine hands a fill of many spans to its pool and waits for it, so the
// frame's own work is the painting thread's and the pool's (`critical`); the rest of the process
// is the workers preparing what later frames need, which no frame waits for while it moves. The
// wall clock shows what the frame took, waits included (and the load of other processes).
// Minor page faults of the painting thread count too: fresh memory costs a fault per page,
// which on a virtual machine can outweigh the drawing. The pool's threads also run what the
// workers hand over as they draw a glow or a shadow: `handed` is the painting thread's CPU and
// that of the tasks it handed to the pool itself, timed as they run (PoolWork), without the
// threads' waking.
struct FrameTime {
    double thread;
    double pool;
    double critical;
    double handed;
    double tasks;
    double process;
    double wall;
    double faults;
    // Of the painting thread's time, what the kernel spent for it (page faults among it).
    double system;
};

rusage threadUsage() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage;
}

// CPU seconds so far of the threads of Qt's pool ("Thread (pooled)"), from the kernel's
// scheduling figures in nanoseconds.
double pooledThreadsSeconds() {
    double total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return 0;
    }
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        const std::string folder = std::string("/proc/self/task/") + task->d_name;
        std::string name;
        std::getline(std::ifstream(folder + "/comm"), name);
        if (name != "Thread (pooled)") {
            continue;
        }
        double nanoseconds = 0;
        if (std::ifstream(folder + "/schedstat") >> nanoseconds) {
            total += nanoseconds / 1e9;
        }
    }
    closedir(tasks);
    return total;
}

// The clocks at the start of a frame (`starting`) or at its end: the pool's figures are read
// outside the frame, so that reading them is not counted in it.
FrameTime frameClock(bool starting) {
    using namespace std::chrono;
    FrameTime time{};
    if (starting) {
        time.pool = pooledThreadsSeconds();
        time.handed = PoolWork::handedSeconds();
        time.tasks = static_cast<double>(PoolWork::handedTasks());
    }
    time.thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    time.process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    time.wall = duration<double>(steady_clock::now().time_since_epoch()).count();
    const rusage usage = threadUsage();
    time.faults = static_cast<double>(usage.ru_minflt);
    time.system = static_cast<double>(usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    if (!starting) {
        time.pool = pooledThreadsSeconds();
        time.handed = PoolWork::handedSeconds();
        time.tasks = static_cast<double>(PoolWork::handedTasks());
    }
    return time;
}

enum class Animation { open, close, screenChange };

// A display of 120 frames a second.
constexpr double frameStep = 1.0 / 120;

// Each screen change goes on to the next of these, so every switch the user can make is run.
constexpr BubbleScreen screenCycle[] = {BubbleScreen::game, BubbleScreen::leaderboard,
                                        BubbleScreen::auth};

// How a frame reaches the pixels after the bubble has moved on: drawn whole into an image, or
// repainted where the view marked it in the program's window.
using Paint = std::function<void()>;

// What the event loop does once a frame's handler returns: the calls and events the frame posted
// are delivered, and what it let go (deleteLater()) is deleted; outside an event loop nothing
// else would.
void turnEventLoop() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Brings the bubble to rest where `animation` starts, drawn once as the panel would be.
void settleBefore(Bubble& bubble, Animation animation, const Paint& paint) {
    const bool open = animation != Animation::open;
    if (bubble.state.isOpen() != open) {
        if (open) {
            // Opened as the program opens it, every frame drawn.
            bubble.open();
            for (int frame = 0; frame < static_cast<int>(1 / frameStep); ++frame) {
                bubble.advance(frameStep);
                paint();
                turnEventLoop();
            }
        } else {
            bubble.state.setIsOpen(false);
        }
    }
    bubble.advance(2);
    paint();
    // Open, the glow turns at rest, and by the time the user acts its frames have taken what the
    // workers prepared for the outline at rest (repainting the bubble whole), then repainted only
    // its rim, which keeps the body as an image.
    for (int wait = 0; wait < 5000 && bubble.view->isPreparing(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bubble.advance(frameStep);
        paint();
    }
    for (int frame = 0; frame < 4; ++frame) {
        bubble.advance(frameStep);
        paint();
    }
    // The idle moment before the user acts: what the program does at rest is done, a step a
    // turn.
    for (int turn = 0; turn < 100; ++turn) {
        turnEventLoop();
    }
}

void start(Bubble& bubble, Animation animation) {
    switch (animation) {
    case Animation::open:
        bubble.open();
        break;
    case Animation::close:
        bubble.state.animate(BubbleMotion::close, [&bubble] { bubble.state.setIsOpen(false); });
        break;
    case Animation::screenChange: {
        const auto* at =
            std::find(std::begin(screenCycle), std::end(screenCycle), bubble.state.screen());
        const BubbleScreen next = at == std::end(screenCycle) || at + 1 == std::end(screenCycle)
                                      ? screenCycle[0]
                                      : *(at + 1);
        bubble.state.animate(BubbleMotion::resize,
                             [&bubble, next] { bubble.state.setScreen(next); });
        break;
    }
    }
}

// Paints every frame of one run of `animation`, from the change that starts it until nothing
// but the glow moves, and appends each frame's CPU times to `times`: the frame clock's step and
// the paint. The first frame is the change itself and the paint of what it marked, at the
// change's own time, as the program repaints on the turn of its event loop that brought the
// change (a click, a key, the shortcut); the motion's frames follow a step apart. Kept out of
// line so that
// `valgrind --tool=callgrind --toggle-collect='*runAnimation*'` counts the instructions of the
// frames alone.
[[gnu::noinline]] void runAnimation(Bubble& bubble, Animation animation, const Paint& paint,
                                    std::vector<FrameTime>& times) {
    bool first = true;
    do {
        const FrameTime begin = frameClock(true);
        if (first) {
            start(bubble, animation);
            first = false;
        } else {
            bubble.advance(frameStep);
        }
        paint();
        turnEventLoop();
        const FrameTime end = frameClock(false);
        const double thread = end.thread - begin.thread;
        const double pool = end.pool - begin.pool;
        times.push_back({thread, pool, thread + pool, thread + end.handed - begin.handed,
                         end.tasks - begin.tasks, end.process - begin.process,
                         end.wall - begin.wall, end.faults - begin.faults,
                         end.system - begin.system});
    } while (bubble.view->isAnimating());
}

// With `--frames`, each run's frames are printed too (painting thread / critical / process / wall
// milliseconds, the painting thread's kernel milliseconds and minor faults, then the painting
// thread with the pool's tasks it handed over, in milliseconds, and how many tasks), for telling
// where in a run a slow frame falls and which clock it is slow on.
bool printFrames = false;

// Runs `animation` over and over: the median, 99th percentile and slowest frame's CPU time in
// milliseconds, on the painting thread, on it and Qt's pool (`critical_`), on it and the pool's
// tasks it handed over itself (`handed_`) and in the whole process (`process_`), and the frame's
// wall time (`wall_`); the most tasks one frame handed to the pool (`handed_tasks_max`).
void measureAnimation(benchmark::State& state, Bubble& bubble, Animation animation,
                      const Paint& paint) {
    // Opened once first, as the panel's first showing does, so that what is prepared for the
    // device is there before the measured frames.
    settleBefore(bubble, Animation::close, paint);
    std::vector<FrameTime> times;
    std::size_t runs = 0;
    // Where in its run the slowest frame falls, for telling a spike from a slow stretch.
    double slowestAt = 0;
    while (state.KeepRunning()) {
        settleBefore(bubble, animation, paint);
        const std::size_t before = times.size();
        runAnimation(bubble, animation, paint, times);
        double total = 0;
        for (std::size_t i = before; i < times.size(); ++i) {
            total += times[i].thread;
        }
        const auto slowest = std::max_element(
            times.begin() + static_cast<std::ptrdiff_t>(before), times.end(),
            [](const FrameTime& a, const FrameTime& b) { return a.thread < b.thread; });
        slowestAt +=
            static_cast<double>(slowest - times.begin() - static_cast<std::ptrdiff_t>(before));
        state.SetIterationTime(total);
        ++runs;
        if (printFrames) {
            std::printf("run %zu:", runs);
            for (std::size_t i = before; i < times.size(); ++i) {
                const FrameTime& time = times[i];
                std::printf(" %.2f/%.2f/%.2f/%.2f/%.2f/%.0f/%.2f/%.0f", time.thread * 1000,
                            time.critical * 1000, time.process * 1000, time.wall * 1000,
                            time.system * 1000, time.faults, time.handed * 1000, time.tasks);
            }
            std::printf("\n");
        }
    }
    if (times.empty()) {
        return;
    }
    const auto report = [&state, &times](const char* prefix, double FrameTime::*clock) {
        std::vector<double> sorted;
        sorted.reserve(times.size());
        for (const FrameTime& time : times) {
            sorted.push_back(time.*clock);
        }
        std::sort(sorted.begin(), sorted.end());
        const auto percentile = [&sorted](double p) {
            const auto rank =
                static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
            return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1] * 1000;
        };
        const std::string name(prefix);
        state.counters[name + "p50_ms"] = percentile(0.5);
        state.counters[name + "p99_ms"] = percentile(0.99);
        state.counters[name + "max_ms"] = sorted.back() * 1000;
    };
    report("", &FrameTime::thread);
    report("critical_", &FrameTime::critical);
    report("handed_", &FrameTime::handed);
    report("process_", &FrameTime::process);
    report("wall_", &FrameTime::wall);
    const auto mostFaults =
        std::max_element(times.begin(), times.end(), [](const FrameTime& a, const FrameTime& b) {
            return a.faults < b.faults;
        });
    state.counters["faults_max"] = mostFaults->faults;
    state.counters["handed_tasks_max"] =
        std::max_element(times.begin(), times.end(), [](const FrameTime& a, const FrameTime& b) {
            return a.tasks < b.tasks;
        })->tasks;
    double allFaults = 0;
    for (const FrameTime& time : times) {
        allFaults += time.faults;
    }
    state.counters["faults_per_run"] = allFaults / static_cast<double>(runs);
    state.counters["frames"] = static_cast<double>(times.size()) / static_cast<double>(runs);
    state.counters["slowest_at"] = slowestAt / static_cast<double>(runs);
}

// Every frame of the open, close and screen-change animations along their springs, each drawn
// whole into an image the size of the window, cleared first.
void animationFrames(benchmark::State& state, Animation animation) {
    QImage image = target(static_cast<double>(state.range(0)));
    Bubble bubble;
    measureAnimation(state, bubble, animation, [&] {
        image.fill(Qt::transparent);
        bubble.view->render(&image);
    });
}

// The frames as the program paints them: the bubble with `screens` in its translucent window on a
// screen of the given ratio, each frame repainting the region the view marks, which the window's
// backing store clears first.
void measureOnScreen(benchmark::State& state, Animation animation,
                     const BubbleView::ScreenFactory& screens) {
    QScreen* screen = OffscreenScreens::withRatio(static_cast<double>(state.range(0)));
    if (screen == nullptr) {
        state.SkipWithError("no screen of this device pixel ratio");
        return;
    }
    NotchPanel window;
    Bubble bubble(&window, screens);
    OffscreenScreens::showTranslucent(window, screen);
    // As the program does once it has launched.
    bubble.view->prepareScreens();
    measureAnimation(state, bubble, animation,
                     [&window] { OffscreenScreens::repaintMarked(window); });
}

// With placeholder screens.
void animationOnScreen(benchmark::State& state, Animation animation) {
    measureOnScreen(state, animation, placeholder);
}

// The game screen the bubble opens on, as the program builds it (signed out, without the account
// button): mode bar, words and a lit caret, which cost more to draw than a placeholder's lines.
class GameScreen {
public:
    GameScreen()
        : m_metrics(26)
        , m_game(WordGenerator(WordList::english200(), std::make_unique<SeededRandomSource>(20)),
                 [] { return 1000.0; }) {}

    // The game screen for every screen: the snapshots switch between two of them.
    BubbleView::ScreenFactory factory() {
        return [this](BubbleScreen) -> QWidget* {
            auto* view = new TypingGameView(&m_game, nullptr, m_metrics, BubbleActions{}, nullptr,
                                            [] { return 1000.0; });
            view->setActive(true);
            return view;
        };
    }

private:
    TypingMetrics m_metrics;
    GameController m_game;
};

// The program's three screens as it builds them, signed out, on a backend that accepts
// connections and never answers: the leaderboard stays loading through a switch, as it does when
// the switch is faster than the network.
class ProgramScreens {
public:
    ProgramScreens()
        : m_metrics(26)
        , m_game(WordGenerator(WordList::english200(), std::make_unique<SeededRandomSource>(20)),
                 [] { return 1000.0; }) {
        m_silent.listen(QHostAddress::LocalHost, 0);
        m_client.emplace(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_silent.serverPort())),
                         QStringLiteral("bench"),
                         std::make_unique<FileSessionStorage>(QDir(m_sessions.path())));
        m_account.emplace(*m_client);
    }

    BubbleView::ScreenFactory factory() {
        return [this](BubbleScreen screen) -> QWidget* {
            switch (screen) {
            case BubbleScreen::auth:
                return new AuthView(*m_account, BubbleActions{});
            case BubbleScreen::game: {
                auto* view = new TypingGameView(&m_game, &*m_account, m_metrics, BubbleActions{},
                                                new AccountButton(*m_account, BubbleActions{}),
                                                [] { return 1000.0; });
                view->setActive(true);
                return view;
            }
            case BubbleScreen::leaderboard:
                return new LeaderboardView(*m_account, m_game.engine()->mode(), BubbleActions{});
            }
            return nullptr;
        };
    }

private:
    QTcpServer m_silent;
    QTemporaryDir m_sessions;
    std::optional<BackendClient> m_client;
    std::optional<AccountModel> m_account;
    TypingMetrics m_metrics;
    GameController m_game;
};

// Switches between the program's screens.
void animationOnProgramScreens(benchmark::State& state, Animation animation) {
    ProgramScreens screens;
    measureOnScreen(state, animation, screens.factory());
}

// Opening and closing on the game screen.
void animationOnGameScreen(benchmark::State& state, Animation animation) {
    GameScreen game;
    measureOnScreen(state, animation, game.factory());
}

// Each way of drawing the frames, for each animation at ratio 1 and 2; on the game screen, its
// opening and closing.
const bool animationsRegistered = [] {
    const auto add = [](const std::string& name, void (*function)(benchmark::State&, Animation),
                        Animation animation) {
        benchmark::RegisterBenchmark(name.c_str(), function, animation)
            ->Arg(1)
            ->Arg(2)
            ->ArgName("dpr")
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    const std::pair<const char*, Animation> animations[] = {
        {"open", Animation::open},
        {"close", Animation::close},
        {"screenChange", Animation::screenChange}};
    for (const auto& [name, function] : {std::pair{"animationFrames", &animationFrames},
                                         std::pair{"animationOnScreen", &animationOnScreen}}) {
        for (const auto& [animation, value] : animations) {
            add(std::string(name) + "/" + animation, function, value);
        }
    }
    for (const auto& [animation, value] : {animations[0], animations[1]}) {
        add(std::string("animationOnGameScreen/") + animation, &animationOnGameScreen, value);
    }
    add("animationOnProgramScreens/screenChange", &animationOnProgramScreens,
        Animation::screenChange);
    return true;
}();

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

// A tick of the open bubble at rest as its window repaints it: the glow turns by one interval
// of the frame ticker, and only what that asks for is cleared and drawn again (content under
// the glow included). CPU time of the tick and its repaint.
void restTick(benchmark::State& state) {
    Bubble bubble;
    bubble.open();
    bubble.advance(2);
    QCoreApplication::sendPostedEvents();
    while (state.KeepRunning()) {
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        bubble.advance(FrameTicker::intervalMs / 1000.0);
        QCoreApplication::sendPostedEvents();
        state.SetIterationTime(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start);
    }
}
BENCHMARK(restTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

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

// The end of the appearance: the whole content at a pixel per point, blurred by a quarter of the
// argument in pixels (1 to 2), as a lighter picture of text only and as a screen of panels.
void contentBlurFull(benchmark::State& state) {
    const double sigma = static_cast<double>(state.range(0)) / 4;
    const bool panels = state.range(1) != 0;
    QImage source(820, 437, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::transparent);
    {
        QPainter painter(&source);
        if (panels) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 20));
            painter.drawRoundedRect(QRectF(24, 60, 772, 300), 14, 14);
        }
        painter.setPen(Theme::text);
        QFont font = painter.font();
        font.setPixelSize(20);
        painter.setFont(font);
        for (int line = 0; line < 12; ++line) {
            painter.drawText(40, 40 + line * 32,
                             QStringLiteral("the quick brown fox jumps over the lazy dog, twice"));
        }
    }
    // Restored in place: a fresh copy would fault its pages in on every run, as the program's
    // kept picture does not.
    QImage image = source.copy();
    while (state.KeepRunning()) {
        std::copy_n(source.constBits(), source.sizeInBytes(), image.bits());
        blurImage(image, sigma);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(contentBlurFull)
    ->Args({4, 0})
    ->Args({6, 0})
    ->Args({8, 0})
    ->Args({4, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond);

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

// The content's clip at rest, prepared on a worker for the outline a motion settles on: what a
// paint at rest would pay if it prepared the clip itself.
void outlineClipPrepare(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    double height = 300;
    while (state.KeepRunning()) {
        OutlineClip clip;
        clip.prepare({{16, 38, true, 0},
                      QRectF(0, 0, 820, height),
                      QRect(0, 0, 820, static_cast<int>(std::ceil(height))),
                      dpr});
        benchmark::DoNotOptimize(clip.inside().rectCount());
        height += 0.25;
    }
}
BENCHMARK(outlineClipPrepare)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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

// The program's window as its frames leave it on a screen of ratio 1 and 2 (each frame repainting
// what it marks), with the placeholder screens and with the game screen: closed, five frames of
// the opening, at rest, half-way through a screen change and through the closing. Each is
// repainted whole with the glow held at one angle before it is saved over a backdrop.
bool writeScreenSnapshots(const QString& folder) {
    constexpr double glowAngle = 117;
    bool written = true;
    for (const bool game : {false, true}) {
        for (const int dpr : {1, 2}) {
            QScreen* screen = OffscreenScreens::withRatio(dpr);
            if (screen == nullptr) {
                return false;
            }
            GameScreen gameScreen;
            NotchPanel window;
            Bubble bubble(&window,
                          game ? gameScreen.factory() : BubbleView::ScreenFactory(placeholder));
            OffscreenScreens::showTranslucent(window, screen);
            const auto save = [&](const QString& name) {
                bubble.view->findChild<SiriGlow*>()->setAngle(glowAngle);
                window.update();
                OffscreenScreens::repaintMarked(window);
                const QImage* drawn = OffscreenScreens::image(window);
                if (drawn == nullptr) {
                    written = false;
                    return;
                }
                QImage image(drawn->size(), QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(dpr);
                {
                    QPainter painter(&image);
                    const QSizeF size(window.size());
                    QLinearGradient backdrop(0, 0, 0, size.height());
                    backdrop.setColorAt(0, QColor(58, 74, 102));
                    backdrop.setColorAt(1, QColor(120, 96, 128));
                    painter.fillRect(QRectF(QPointF(), size), backdrop);
                    painter.drawImage(QPointF(), *drawn);
                }
                const QString file = QStringLiteral("screen-%1-%2@%3.png")
                                         .arg(QLatin1String(game ? "game" : "placeholder"), name)
                                         .arg(dpr);
                written = image.save(QDir(folder).filePath(file)) && written;
            };
            const auto frames = [&](int count) {
                for (int i = 0; i < count; ++i) {
                    bubble.advance(frameStep);
                    OffscreenScreens::repaintMarked(window);
                }
            };
            frames(1);
            save(QStringLiteral("closed"));
            bubble.open();
            int shown = 0;
            for (const int frame : {3, 9, 14, 20, 24}) {
                frames(frame - shown);
                shown = frame;
                save(QStringLiteral("opening-%1").arg(frame));
            }
            frames(240);
            save(QStringLiteral("open"));
            bubble.state.animate(BubbleMotion::resize,
                                 [&bubble] { bubble.state.setScreen(BubbleScreen::leaderboard); });
            frames(12);
            save(QStringLiteral("changing"));
            frames(240);
            bubble.state.animate(BubbleMotion::close, [&bubble] { bubble.state.setIsOpen(false); });
            frames(6);
            save(QStringLiteral("closing"));
        }
    }
    return written;
}

// The frames whose look a change must keep, at device pixel ratios 1 and 2, over a backdrop
// that shows the shadow and the glass: the bubble closed, five frames of the opening (the content
// blurred at reduced and at full resolution, then only scaled), at rest on each screen, half-way
// through a screen change and through the closing. The glow is held at one angle so that runs
// compare.
bool writeSnapshots(const QString& folder) {
    constexpr double glowAngle = 117;
    bool written = QDir().mkpath(folder);
    for (const int dpr : {1, 2}) {
        Bubble bubble;
        const auto save = [&](const QString& name) {
            const QSizeF size(bubble.view->size());
            QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            {
                QPainter painter(&image);
                QLinearGradient backdrop(0, 0, 0, size.height());
                backdrop.setColorAt(0, QColor(58, 74, 102));
                backdrop.setColorAt(1, QColor(120, 96, 128));
                painter.fillRect(QRectF(QPointF(), size), backdrop);
            }
            bubble.view->findChild<SiriGlow*>()->setAngle(glowAngle);
            bubble.view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            written =
                image.save(QDir(folder).filePath(QStringLiteral("%1@%2.png").arg(name).arg(dpr))) &&
                written;
        };
        const auto frames = [&](int count) {
            for (int i = 0; i < count; ++i) {
                bubble.advance(frameStep);
                QImage image = target(dpr);
                bubble.view->render(&image);
            }
        };
        frames(1);
        save(QStringLiteral("closed"));
        bubble.open();
        int shown = 0;
        for (const int frame : {3, 9, 14, 20, 24}) {
            frames(frame - shown);
            shown = frame;
            save(QStringLiteral("opening-%1").arg(frame));
        }
        frames(240);
        save(QStringLiteral("open-game"));
        for (const auto& [next, name] : {std::pair(BubbleScreen::leaderboard, "leaderboard"),
                                         std::pair(BubbleScreen::auth, "auth")}) {
            const BubbleScreen screen = next;
            bubble.state.animate(BubbleMotion::resize,
                                 [&bubble, screen] { bubble.state.setScreen(screen); });
            frames(12);
            save(QStringLiteral("changing-to-%1").arg(QLatin1String(name)));
            frames(240);
            save(QStringLiteral("open-%1").arg(QLatin1String(name)));
        }
        bubble.state.animate(BubbleMotion::close, [&bubble] { bubble.state.setIsOpen(false); });
        frames(6);
        save(QStringLiteral("closing"));
    }
    return writeScreenSnapshots(folder) && written;
}

// Compares the snapshots of two folders pixel by pixel: a channel off by one is rounding, more
// is a difference. Prints each picture's count of differing pixels and largest difference.
bool compareSnapshots(const QString& before, const QString& after) {
    constexpr int rounding = 1;
    bool same = true;
    const QStringList names = QDir(before).entryList({QStringLiteral("*.png")}, QDir::Files);
    for (const QString& name : names) {
        const QImage a = QImage(QDir(before).filePath(name))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage b =
            QImage(QDir(after).filePath(name)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (a.size() != b.size()) {
            std::printf("%-28s missing or of another size\n", qPrintable(name));
            same = false;
            continue;
        }
        int differing = 0;
        int rounded = 0;
        int largest = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                const int diff = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])),
                                           std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                           std::abs(qBlue(pa[x]) - qBlue(pb[x])),
                                           std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
                largest = std::max(largest, diff);
                if (diff > rounding) {
                    ++differing;
                } else if (diff > 0) {
                    ++rounded;
                }
            }
        }
        std::printf("%-28s %8d pixels differ, %8d by rounding, largest difference %d\n",
                    qPrintable(name), differing, rounded, largest);
        same = same && differing == 0;
    }
    return same && !names.isEmpty();
}

} // namespace

// Besides the benchmarks: `--snapshots=FOLDER` writes the frames whose look must not change, and
// `--compare=BEFORE,AFTER` compares two such folders (exit status 1 when they differ);
// `--frames` prints every measured frame of the animations.
int main(int argc, char** argv) {
    // As the program allocates: large images are fresh memory each time.
    mapLargeBlocksOnTheirOwn();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Offscreen, with a screen of each device pixel ratio for the window measured on screen.
    const OffscreenScreens screens;
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String("--snapshots="))) {
            return writeSnapshots(argument.section(QLatin1Char('='), 1)) ? 0 : 1;
        }
        if (argument.startsWith(QLatin1String("--compare="))) {
            const QStringList folders =
                argument.section(QLatin1Char('='), 1).split(QLatin1Char(','));
            return compareSnapshots(folders.value(0), folders.value(1)) ? 0 : 1;
        }
        printFrames = printFrames || argument == QLatin1String("--frames");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
