/*
 * Computes easing curves: each function scales t by the duration d, bends the result into a
 * fraction, multiplies it by c and adds b. They hold no state, and they expect a nonzero d and t
 * within 0 to d.
 */
#include "gui/utils/anim.h"

#include <cmath>

namespace altrix::gui::anim {

// Fast first, then slowing: at half the time 0.75 of c is done.
double OUT_QUAD(double t, double b, double c, double d) {
    const double u = t / d;
    return -c * u * (u - 2) + b;
}

double IN_CUBIC(double t, double b, double c, double d) {
    const double u = t / d;
    return c * u * u * u + b;
}

double OUT_QUART(double t, double b, double c, double d) {
    const double u = t / d - 1;
    return -c * (u * u * u * u - 1) + b;
}

double OUT_CIRC(double t, double b, double c, double d) {
    const double u = t / d - 1;
    return c * std::sqrt(1 - u * u) + b;
}

double INOUT_CIRC(double t, double b, double c, double d) {
    const double u = t / (d / 2);
    if (u < 1) return -c / 2 * (std::sqrt(1 - u * u) - 1) + b;
    return c / 2 * (std::sqrt(1 - (u - 2) * (u - 2)) + 1) + b;
}

// Four parabolas that meet at b + c; the later ones dip to 0.75, 0.9375 and 0.984375 of c.
double OUT_BOUNCE(double t, double b, double c, double d) {
    double u = t / d;
    if (u < 1 / 2.75) return c * (7.5625 * u * u) + b;
    if (u < 2 / 2.75) {
        u -= 1.5 / 2.75;
        return c * (7.5625 * u * u + 0.75) + b;
    }
    if (u < 2.5 / 2.75) {
        u -= 2.25 / 2.75;
        return c * (7.5625 * u * u + 0.9375) + b;
    }
    u -= 2.625 / 2.75;
    return c * (7.5625 * u * u + 0.984375) + b;
}

double INOUT_EXP(double t, double b, double c, double d) {
    // The exponentials only come near the end values, so both ends are returned exactly.
    if (t == 0) return b;
    if (t == d) return b + c;
    const double u = t / (d / 2);
    if (u < 1) return c / 2 * std::pow(2, 10 * (u - 1)) + b - 0.0005 * c;
    return c / 2 * 1.0005 * (2 - std::pow(2, -10 * (u - 1))) + b;
}

}  // namespace altrix::gui::anim
