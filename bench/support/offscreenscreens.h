#pragma once

#include <QTemporaryFile>

class QImage;
class QScreen;
class QWidget;

// The offscreen platform with a screen of each device pixel ratio, 1 and 2, for windows measured
// as the program paints them: the window marks what changed, and its backing store clears and
// repaints that region. Made before the application, which reads the platform's settings; a
// platform chosen other than offscreen is left alone.
class OffscreenScreens {
public:
    OffscreenScreens();

    // The screen of this device pixel ratio, or nullptr.
    static QScreen* withRatio(double devicePixelRatio);
    // Shows `window` translucent on `screen`, as the program shows its panel, and lets it paint
    // its first frame.
    static void showTranslucent(QWidget& window, QScreen* screen);
    // Repaints what `window` has marked since its last repaint, as the next display frame would.
    static void repaintMarked(QWidget& window);
    // The image `window` is painted into, once shown by showTranslucent(); else nullptr.
    static const QImage* image(QWidget& window);

private:
    QTemporaryFile m_settings;
};
