#pragma once

#include "shell/backgroundpreparation.h"
#include "shell/bubblecontent.h"
#include "shell/bubbleshadow.h"
#include "shell/notchshape.h"
#include "shell/spring.h"
#include "shell/tween.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class BubbleState;
class ContentEffect;
class SiriGlow;

// The bubble: the panel's whole content. It turns the bubble's state into geometry (the outline's
// size and radii on springs), draws the shadow and the glass body, hosts the current screen with
// its own fade, blur and scale, and lays the glow over it. It hangs from its top edge, centred.
//
// A frame clock runs only while something moves or the glow shows; without a compositor the
// area around the bubble is painted black instead of being left undefined.
class BubbleView : public QWidget {
    Q_OBJECT

public:
    // Monotonic seconds.
    using Clock = std::function<double()>;
    using ScreenFactory = BubbleContent::ScreenFactory;

    static constexpr double openWidth = 820;
    static constexpr double contentTopGap = 10;

    // `clock` defaults to the steady clock.
    BubbleView(BubbleState* state, ScreenFactory factory, QWidget* parent = nullptr,
               Clock clock = {});
    ~BubbleView() override;

    // Height of a screen's content below the notch.
    static double contentHeight(BubbleScreen screen);

    // The outline's current frame in this widget's coordinates, and its radii.
    QRectF bubbleRect() const;
    double topRadius() const;
    double bottomRadius() const;
    // The widget of the current screen, and the area it is given in this widget's coordinates.
    QWidget* screenWidget() const;
    QRect screenArea() const;

    // Paint the area outside the bubble opaque black: for a display without a compositor, where
    // a translucent window shows garbage. Qt cannot tell, so the owner asks the platform (on X11,
    // whether the _NET_WM_CM_S<n> selection has an owner) and says so here. Off by default.
    void setOpaqueOutside(bool opaque);
    bool isOpaqueOutside() const { return m_opaqueOutside; }

    // Whether frames come: on the view's own clock while something moves, on the shared frame
    // ticker while only the glow turns.
    bool isFrameClockRunning() const;
    // Whether anything but the glow's turning still moves: an animation under way.
    bool isAnimating() const { return isMoving(m_now); }
    // Whether the glow's mask or the shadow is being prepared, or prepared and not yet taken: a
    // frame takes it, and repaints whatever it changes.
    bool isPreparing() const;
    // Brings everything to the clock's current time; the frame clock calls it on every tick.
    void advanceFrame();
    // Prepares each screen but the current one for a switch to it (see
    // BubbleContent::prepareScreen()), a step now and each further step on a later turn of the
    // event loop; for an idle moment. The view does so itself whenever a motion comes to rest
    // open.
    void prepareScreens();
    // Lets go of the screens prepared ahead, and prepares them again if the bubble rests open:
    // for when what a screen is built from has changed.
    void forgetPreparedScreens();

signals:
    // The outline's frame or radii moved; frames that only turn the glow do not say so.
    void outlineChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Target {
        double width;
        double height;
        double topRadius;
        double bottomRadius;
        double openness;
    };
    Target target() const;
    void retarget(std::optional<SpringParameters> motion);
    void onOpenChanged();
    void onScreenChanged();
    void applyFrame(double now);
    // Whether anything but the glow's turning is animating.
    bool isMoving(double now) const;
    bool needsFrames(double now) const;
    bool isOutlineSettled() const;
    void updateFrameClock(double now);
    // The ratio of the device last painted on; before any paint, the screen's.
    double deviceRatio() const;
    // prepareScreens() on the next turn of the event loop, once however often it is asked for
    // before then: each ask would otherwise go on a step a turn of its own.
    void prepareScreensLater();
    // The content's frame at rest on `screen`, and the area its widget is given in it.
    QRect contentFrame(BubbleScreen screen) const;
    QRect screenAreaIn(const QRect& content) const;
    // What the bubble paints around a frame: the shadow's and the glow's reach.
    static QRect paintedAround(const QRectF& frame);
    // The outline at rest, open on the current screen: what the shadow and glow are prepared for.
    OutlineWarp::Outline restOutline() const;
    // Takes what the worker has prepared and asks it for the rest outline; with `painting`,
    // makes sure the shadow can draw this frame.
    void prepareShadow(double devicePixelRatio, bool painting);
    // The surroundings, the shadow and the glass body: everything this widget paints itself.
    void paintBody(QPainter& painter);
    // The part of it around the glass: the shadow, or black where the surroundings are opaque.
    void paintSurroundings(QPainter& painter);
    // The area kept as an image at rest: the bubble and the glow's reach around it.
    QRect keptArea() const;

    QPointer<BubbleState> m_state;
    Clock m_clock;
    double m_referenceOffset = 0;

    Spring m_width;
    Spring m_height;
    Spring m_topRadius;
    Spring m_bottomRadius;
    Spring m_openness;
    Spring m_crossFade;
    Tween m_appearance;
    Tween m_glowOpacity;

    BubbleContent* m_content = nullptr;
    ContentEffect* m_effect = nullptr;
    SiriGlow* m_glow = nullptr;
    BubbleShadow m_shadow;
    BackgroundPreparation<BubbleShadow> m_shadowPreparation;
    QTimer m_frameClock;
    double m_devicePixelRatio = 0;
    bool m_opaqueOutside = false;
    // Whether the last frame moved anything, for telling when a motion has come to rest.
    bool m_wasMoving = false;
    // Whether prepareScreens() is due on the next turn.
    bool m_screensDue = false;
    double m_now = 0;
    // What the body was last asked to show; a frame that only turns the glow leaves it alone.
    struct BodyLook {
        QRectF frame;
        double topRadius = 0;
        double bottomRadius = 0;
        double openness = 0;
        bool operator==(const BodyLook&) const = default;
    };
    BodyLook m_bodyLook;
    // What paintBody() drew over keptArea() at rest, so that frames that only turn the glow or
    // blink the caret copy it instead of drawing the body again. Dropped once a motion changes
    // the body.
    struct KeptKey {
        BodyLook look;
        QRect area;
        double devicePixelRatio = 0;
        bool opaqueOutside = false;
        // A shadow taken from the worker after the image was drawn makes it stale.
        int shadowGeneration = 0;
        bool operator==(const KeptKey&) const = default;
    };
    KeptKey m_keptKey;
    QImage m_kept;
    int m_shadowGeneration = 0;
};
