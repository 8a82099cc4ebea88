#pragma once

#include <QColor>

#include <array>

// The fixed sRGB palette every screen is drawn in.
namespace Theme {

inline constexpr QColor main{255, 111, 181};
inline constexpr QColor sub{100, 102, 105};
inline constexpr QColor subAlt{44, 46, 49};
inline constexpr QColor text{209, 208, 197};
inline constexpr QColor error{202, 71, 84};
inline constexpr QColor errorExtra{126, 42, 51};

// The glow's colours around the bubble; the last repeats the first so the ring closes.
inline constexpr std::array<QColor, 7> siri{{
    {188, 130, 243},
    {245, 185, 234},
    {141, 159, 255},
    {255, 103, 120},
    {255, 186, 113},
    {198, 134, 255},
    {188, 130, 243},
}};

// `colour` with its opacity set to `opacity` (0 to 1).
inline QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// Linear blend from `from` (t = 0) to `to` (t = 1), opacity included.
inline QColor blend(const QColor& from, const QColor& to, double t) {
    const auto mix = [t](float a, float b) { return a + static_cast<float>(t) * (b - a); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

} // namespace Theme
