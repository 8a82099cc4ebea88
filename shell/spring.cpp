#include "shell/spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

Spring::Spring(double value, double tolerance) : m_target(value), m_tolerance(tolerance) {}

void Spring::reset(double value) {
    m_target = value;
    m_displacement = 0;
    m_velocity = 0;
}

void Spring::retarget(double target, const SpringParameters& parameters, double now) {
    const State current = isSettled(now) ? State{0, 0} : stateAt(now);
    const double value = m_target + current.displacement;
    m_target = target;
    m_parameters = parameters;
    m_start = now;
    m_displacement = value - target;
    m_velocity = current.velocity;
}

double Spring::value(double now) const {
    if (isSettled(now)) {
        return m_target;
    }
    return m_target + stateAt(now).displacement;
}

double Spring::velocity(double now) const {
    if (isSettled(now)) {
        return 0;
    }
    return stateAt(now).velocity;
}

bool Spring::isSettled(double now) const {
    if (m_displacement == 0 && m_velocity == 0) {
        return true;
    }
    // Twice the energy per unit stiffness, compared with that of a displacement at tolerance.
    const State s = stateAt(now);
    const double omega = 2 * std::numbers::pi / m_parameters.response;
    const double energy =
        s.displacement * s.displacement + s.velocity * s.velocity / (omega * omega);
    return energy <= m_tolerance * m_tolerance;
}

Spring::State Spring::stateAt(double now) const {
    const double t = std::max(0.0, now - m_start);
    const double x0 = m_displacement;
    const double v0 = m_velocity;
    if (x0 == 0 && v0 == 0) {
        return {0, 0};
    }
    const double omega = 2 * std::numbers::pi / m_parameters.response;
    const double zeta = m_parameters.dampingFraction;

    if (zeta < 1) {
        const double decay = zeta * omega;
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        const double a = x0;
        const double b = (v0 + decay * x0) / omegaD;
        const double envelope = std::exp(-decay * t);
        const double c = std::cos(omegaD * t);
        const double s = std::sin(omegaD * t);
        const double x = envelope * (a * c + b * s);
        const double v = envelope * ((b * omegaD - decay * a) * c - (a * omegaD + decay * b) * s);
        return {x, v};
    }
    if (zeta == 1) {
        const double b = v0 + omega * x0;
        const double envelope = std::exp(-omega * t);
        return {(x0 + b * t) * envelope, (v0 - omega * b * t) * envelope};
    }
    const double root = omega * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * omega + root;
    const double r2 = -zeta * omega - root;
    const double c2 = (v0 - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    const double e1 = std::exp(r1 * t);
    const double e2 = std::exp(r2 * t);
    return {c1 * e1 + c2 * e2, r1 * c1 * e1 + r2 * c2 * e2};
}
