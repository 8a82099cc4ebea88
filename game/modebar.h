#pragma once

#include <QList>
#include <QWidget>

class GameController;
class ModeOption;
class QHBoxLayout;

// The pill on the game screen for choosing the test's kind (time or words) and amount. It shows
// the engine's current mode and hands every choice to GameController::setMode.
class ModeBar : public QWidget {
    Q_OBJECT

public:
    static constexpr double radius = 9;
    static constexpr double padding = 6;
    static constexpr double separatorWidth = 1;
    static constexpr double separatorHeight = 14;
    static constexpr double separatorMargin = 2;

    explicit ModeBar(GameController* game, QWidget* parent = nullptr);

    // The entries in order: the two kinds, then the amounts of the current kind.
    QList<ModeOption*> options() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void chooseKind(bool words);
    void chooseAmount(qsizetype index);
    void follow();

    GameController* m_game;
    ModeOption* m_time;
    ModeOption* m_words;
    QList<ModeOption*> m_amounts;
    QHBoxLayout* m_amountRow;
};
