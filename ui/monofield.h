#pragma once

#include <QLineEdit>

class ToggleAnimation;

// The shared single-line text field: 32 points high on a dim rounded fill, with a pink ring while
// focused. A secure field never shows what was typed. The placeholder shows while it is empty.
class MonoField : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool isFocused READ isFocused WRITE setFocused NOTIFY focusedChanged)

public:
    static constexpr double fixedHeight = 32;
    static constexpr double radius = 8;
    static constexpr double padding = 11;
    static constexpr double ringWidth = 1.2;
    static constexpr double textSize = 13;

    explicit MonoField(const QString& placeholder, bool secure = false, QWidget* parent = nullptr);

    bool isSecure() const { return echoMode() != QLineEdit::Normal; }
    void setSecure(bool secure);

    // Whether the focus ring is drawn. Follows keyboard focus; the containing view may also set it.
    bool isFocused() const;
    void setFocused(bool focused);

signals:
    void focusedChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ToggleAnimation* m_focus;
};
