#pragma once

#include "shell/motionpicture.h"
#include "ui/bubblescreen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class FadeEffect;

// The bubble's content: the widget of the current screen, built when its screen becomes
// current (or ahead of that) and discarded when it stops being current, and the cross-fade
// between the two.
class BubbleContent : public QWidget {
    Q_OBJECT

public:
    // Builds the widget of a screen; the content takes ownership. May return nullptr.
    using ScreenFactory = std::function<QWidget*(BubbleScreen)>;

    explicit BubbleContent(ScreenFactory factory, QWidget* parent = nullptr);

    // Replaces the current screen's widget by a new one for `screen`. With `crossFade` the old
    // one is kept as a picture that fades out while the new one fades in (see setCrossFade).
    void showScreen(BubbleScreen screen, bool crossFade);
    // Where the screen's widget sits in this widget.
    void setScreenArea(const QRect& area);
    // Progress of the cross-fade: 0 just switched, 1 done (the old picture is dropped).
    void setCrossFade(double progress);
    // Takes the next step in preparing `screen`'s widget ahead of a switch to it: the first
    // builds it, hidden, and lays it out at `size`; each one after draws a band of it at
    // `devicePixelRatio`, down to its bottom. Building a screen, and a process's first drawing of
    // it (its fonts matched and loaded, their glyphs formed for the device), would otherwise fall
    // on the switch's first frame; in steps, none of that holds up a frame or a key press for
    // long. A switch to the screen takes its widget however far it got. Returns whether a step
    // was taken: not once the screen is prepared, nor where the factory builds none.
    bool prepareScreen(BubbleScreen screen, const QSize& size, double devicePixelRatio);
    // Lets go of the screens prepared ahead: for when what they were built from has changed.
    void forgetPreparedScreens();

    std::optional<BubbleScreen> screen() const { return m_screen; }
    QWidget* screenWidget() const { return m_widget; }
    bool isCrossFading() const { return !m_leaving.picture().isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Keeps the picture of the screen that leaves.
    void captureLeaving(QWidget& widget);
    // Deletes the widget of the screen that left, kept hidden through the cross-fade: deleting
    // a screen takes a fraction of a millisecond, which the switch's first frame cannot spare.
    void discardLeavingWidget();
    // The screen's widget prepared ahead, no longer kept; nullptr without one.
    QWidget* takePrepared(BubbleScreen screen);

    // A screen's widget on its way to being prepared.
    struct Preparation {
        QPointer<QWidget> widget;
        QSize size;
        double devicePixelRatio = 0;
        // Drawn down to here, in points from the top.
        int drawnTo = 0;
    };

    ScreenFactory m_factory;
    std::optional<BubbleScreen> m_screen;
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_leavingWidget;
    // Hidden children, each until a switch to its screen takes it.
    std::map<BubbleScreen, Preparation> m_prepared;
    // What the preparations draw their bands into, kept from one step to the next.
    QImage m_band;
    QPointer<FadeEffect> m_fadeIn;
    QRect m_area;
    // The leaving screen's picture, until the cross-fade ends.
    MotionPicture m_leaving;
    QPoint m_leavingAt;
    double m_progress = 1;
};
