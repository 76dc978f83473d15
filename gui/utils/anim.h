#pragma once
// Easing functions (Robert Penner's equations), apart from any window. Each gives the value at time t of an animation that
// starts at b and changes by c over the duration d.

namespace altrix::gui::anim {

double OUT_QUAD(double t, double b, double c, double d);
double IN_CUBIC(double t, double b, double c, double d);
double OUT_QUART(double t, double b, double c, double d);
double OUT_CIRC(double t, double b, double c, double d);
double INOUT_CIRC(double t, double b, double c, double d);
double OUT_BOUNCE(double t, double b, double c, double d);
double INOUT_EXP(double t, double b, double c, double d);

}  // namespace altrix::gui::anim
