#pragma once

class ShortcutRegistry;

// The launch sequence's two one-time steps, each remembered in the settings so that it runs on
// one launch only: moving an old Super + 4 binding of the bubble's shortcut to Shift + 4
// ("migratedShortcutToShift4"), and greeting the very first launch ("hasLaunchedBefore").
namespace LaunchFlags {

// On the first launch that finds the flag unset: sets it, then replaces a binding of exactly
// Super + the main row's 4 key with the default Shift + 4. Any other binding, or none, stays.
void migrateShortcut(ShortcutRegistry& registry);

// Whether this is the very first launch; the flag is set by the call, so it answers true once.
bool takeFirstLaunch();

} // namespace LaunchFlags
