#pragma once

#include "account/savestate.h"
#include "engine/testmode.h"

#include <QColor>
#include <QString>
#include <QWidget>

// The results' one status line: what became of the result on the server. Saving, saved (with the
// player's rank and whether it was a personal best), not eligible, or not saved.
class SaveStatusLine : public QWidget {
    Q_OBJECT

public:
    static constexpr double fixedHeight = 16;
    static constexpr double textSize = 11.5;
    static constexpr double iconSize = 10;
    static constexpr double spacing = 6;

    explicit SaveStatusLine(QWidget* parent = nullptr);

    // `mode` is the result's, named in the rank text.
    void setState(const SaveState& state, const TestMode& mode);
    const SaveState& state() const { return m_state; }

    // The symbol before the text (empty for none), the text items in order, and their colour.
    QString iconName() const;
    QStringList texts() const;
    QColor colour() const;
    // Whether the text may wrap (an ineligible result's reason is never cut) or is cut to one line.
    bool wraps() const { return m_state.kind() == SaveState::Kind::invalid; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintRow(QPainter& painter) const;

    SaveState m_state;
    TestMode m_mode;
};
