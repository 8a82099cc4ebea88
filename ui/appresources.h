#pragma once

// The resources compiled into this library (typeface and icons). A static library's resources
// are only linked in when something references them, so every reader calls ensureLoaded() first.
namespace AppResources {

void ensureLoaded();

} // namespace AppResources
