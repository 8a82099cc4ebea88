#pragma once

// The bubble's screens.
enum class BubbleScreen { auth, game, leaderboard };
