#pragma once

#include "engine/seededrandomsource.h"
#include "engine/wordgenerator.h"
#include "engine/wordlist.h"
#include "game/gamecontroller.h"

#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// Settings of the test process only, emptied before each test function.
class ScratchSettings {
public:
    ScratchSettings() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }

    static QSettings open() {
        return QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide"));
    }
    static void clear() { open().clear(); }

    static void store(const QString& kind, const QVariant& amount) {
        QSettings settings = open();
        settings.setValue(QStringLiteral("modeKind"), kind);
        settings.setValue(QStringLiteral("modeAmount"), amount);
    }

private:
    QTemporaryDir m_dir;
};

// A controller with reproducible words and a clock the test sets.
struct GameFixture {
    double now = 100;
    GameController game{
        WordGenerator(WordList::english200(), std::make_unique<SeededRandomSource>(7)),
        [this] { return now; }};
    TypingEngine& engine = *game.engine();

    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
        const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        return game.handle(event);
    }

    // Types text one key press per character, spaces included.
    void type(const QString& text) {
        for (const QChar c : text) {
            press(c == u' ' ? Qt::Key_Space : Qt::Key_A, {}, QString(c));
        }
    }
};
