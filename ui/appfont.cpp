#include "ui/appfont.h"

#include "ui/appresources.h"

#include <QFontDatabase>
#include <QStringList>

#include <optional>

namespace {

// The registered family, absent until registration succeeds.
std::optional<QString>& family() {
    static std::optional<QString> value;
    return value;
}

// Qt converts point sizes with 96 logical dots per inch; the interface is laid out in logical
// pixels, so a size of n means an em of n logical pixels.
constexpr double pointsPerPixel = 72.0 / 96.0;

} // namespace

namespace AppFont {

void registerFont() {
    if (family()) {
        return;
    }
    AppResources::ensureLoaded();
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(resourcePath));
    if (id < 0) {
        return;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) {
        family() = families.first();
    }
}

bool isRegistered() {
    return family().has_value();
}

QFont font(double size, int weight) {
    registerFont();
    QFont result;
    if (family()) {
        result = QFont(*family());
        result.setWeight(static_cast<QFont::Weight>(weight));
    } else {
        result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        result.setWeight(QFont::Normal);
    }
    result.setStyleHint(QFont::Monospace);
    result.setPointSizeF(size * pointsPerPixel);
    return result;
}

} // namespace AppFont
