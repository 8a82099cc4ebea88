#pragma once

// How a spring moves: the period of its undamped oscillation and its damping fraction
// (1 is critically damped, below 1 overshoots, above 1 creeps).
struct SpringParameters {
    double response = 0.3;
    double dampingFraction = 1.0;

    bool operator==(const SpringParameters&) const = default;
};

// A damped oscillator of mass 1 pulling a value toward its target, evaluated in closed form at
// any time: stiffness (2π / response)², damping 4π·ζ / response. Times are seconds on one
// monotonic clock supplied by the caller, so the spring itself never reads a clock.
class Spring {
public:
    // `tolerance`: how close (in the value's units) counts as arrived.
    explicit Spring(double value = 0, double tolerance = 1e-3);

    // Jumps to `value` and stops there.
    void reset(double value);
    // Moves toward `target` from wherever the spring is at `now`, keeping its current value and
    // velocity, so a change of target or of parameters mid-flight never jumps.
    void retarget(double target, const SpringParameters& parameters, double now);

    double target() const { return m_target; }
    double value(double now) const;
    double velocity(double now) const;
    // True once the remaining motion is within the tolerance; its energy only decreases, so it
    // stays settled until the next retarget.
    bool isSettled(double now) const;

private:
    struct State {
        double displacement;
        double velocity;
    };
    State stateAt(double now) const;

    double m_target;
    double m_tolerance;
    SpringParameters m_parameters;
    double m_start = 0;
    // Displacement from the target and velocity at m_start.
    double m_displacement = 0;
    double m_velocity = 0;
};
