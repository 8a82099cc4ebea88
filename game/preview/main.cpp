// Shows the game screen alone in a plain window, for development. With --screenshots <dir> it
// instead writes the idle, running and results screens there as PNG images and exits.

#include "game/gamecontroller.h"
#include "game/preview/gamescenes.h"
#include "game/typinggameview.h"
#include "ui/appfont.h"
#include "ui/typingmetrics.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Bubble black behind the screen, as in the panel.
const QColor background(0, 0, 0);

// Hands every key press to the game controller, as the panel does.
class PreviewWindow : public QWidget {
public:
    PreviewWindow() : m_view(nullptr) {
        setWindowTitle(QStringLiteral("Keyglide game screen"));
        QPalette palette;
        palette.setColor(QPalette::Window, background);
        setPalette(palette);
        setAutoFillBackground(true);
        // The controller only has a callback for closing; here it closes the whole window, which
        // ends the program when it is the last one open.
        m_game.onClose = [this] { close(); };
        m_view = new TypingGameView(&m_game, nullptr, TypingMetrics(GameScenes::fontSize),
                                    BubbleActions{}, nullptr);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 8);
        layout->addWidget(m_view, 0, Qt::AlignCenter);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Keys the controller does not take get the default handling.
        if (!m_game.handle(*event)) {
            QWidget::keyPressEvent(event);
        }
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        m_view->setActive(true);
    }
    // Mirrors showEvent in reverse order: the view is deactivated first, then the game is told to
    // reset a running test, so a test does not carry on behind a hidden window.
    void hideEvent(QHideEvent* event) override {
        m_view->setActive(false);
        m_game.resetIfRunning();
        QWidget::hideEvent(event);
    }

private:
    GameController m_game;
    TypingGameView* m_view;
};

// Returns the process exit code. The first picture that cannot be saved ends the run with 1, and
// pictures already written stay in place.
int writeScreenshots(const QString& directory) {
    QDir().mkpath(directory);
    const QList<std::pair<GameScenes::Scene, QString>> scenes{
        {GameScenes::Scene::idle, QStringLiteral("game-idle.png")},
        {GameScenes::Scene::running, QStringLiteral("game-running.png")},
        {GameScenes::Scene::results, QStringLiteral("game-results.png")},
    };
    for (const auto& [scene, name] : scenes) {
        // Each picture gets a fresh scene, so no typing or clock state carries over from the one
        // before. The view belongs to the scene and is valid only within this iteration.
        GameScenes scenery(scene);
        TypingGameView& view = scenery.view();
        constexpr qreal dpr = 2;
        constexpr int border = 16;
        // The size is in device pixels: a view of 600 by 300 with its border is 632 by 332, which
        // gives an image of 1264 by 664.
        QImage image((QSizeF(view.size() + QSize(2 * border, 2 * border)) * dpr).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        // Has to come before rendering: from here on the image is addressed in logical units, so
        // the border offset of 16 covers 32 pixels.
        image.setDevicePixelRatio(dpr);
        image.fill(background);
        // Leaving out the window background flag lets the black fill show through behind the view.
        view.render(&image, QPoint(border, border), QRegion(), QWidget::DrawChildren);
        const QString path = QDir(directory).filePath(name);
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshots(QStringLiteral("screenshots"),
                                         QStringLiteral("Write the screens as PNG files to <dir>."),
                                         QStringLiteral("dir"));
    parser.addOption(screenshots);
    // Ends the process itself for --help and for unknown options.
    parser.process(app);
    // Comes before either branch builds a view, because text is measured with this font.
    AppFont::registerFont();
    if (parser.isSet(screenshots)) {
        // Keep the user's stored mode out of reach.
        QStandardPaths::setTestModeEnabled(true);
        return writeScreenshots(parser.value(screenshots));
    }
    PreviewWindow window;
    window.show();
    return QApplication::exec();
}
