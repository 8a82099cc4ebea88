#pragma once

#include <QFont>
#include <QString>

// The application's typeface, Roboto Mono, registered from the resources. Sizes are in points,
// which here are Qt logical pixels.
namespace AppFont {

// The resource holding the typeface.
inline constexpr auto resourcePath = ":/RobotoMono.ttf";

// Registers the typeface for this process. Returns at once after the first success; after a
// failure (resource missing or unreadable) every later call tries again.
void registerFont();

// Whether registration has succeeded.
bool isRegistered();

// The typeface at `size` points and `weight` (100 to 900; the application always uses 400). Falls
// back to the system's fixed-pitch font when the typeface cannot be registered.
QFont font(double size, int weight = 400);

} // namespace AppFont
