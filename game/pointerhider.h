#pragma once

#include <QObject>

// Hides the mouse pointer over the application's windows until the mouse next moves, so it does
// not sit over the words while the user types.
class PointerHider : public QObject {
    Q_OBJECT

public:
    explicit PointerHider(QObject* parent = nullptr);
    ~PointerHider() override;

    void hideUntilMouseMoves();
    bool isHidden() const { return m_hidden; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();

    bool m_hidden = false;
};
