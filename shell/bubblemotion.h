#pragma once

#include "shell/spring.h"

// The bubble's three springs.
namespace BubbleMotion {

// The bubble opening: quick, with a slight overshoot.
inline constexpr SpringParameters open{0.28, 0.8};
// The bubble closing: critically damped, never overshoots.
inline constexpr SpringParameters close{0.22, 1.0};
// A change of screen: the height follows the new content.
inline constexpr SpringParameters resize{0.3, 0.86};

} // namespace BubbleMotion
