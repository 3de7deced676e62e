/*
 * Works out axis steps, grid line numbers and label texts for the charts. A step from NiceStep or
 * ClockStep goes on to the functions that place and label the lines. Small tolerances absorb
 * floating point error, so that a line lying exactly on a limit is kept.
 */
#include "runtime/ui/chart/scale.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace rt::chart {

double NiceStep(double range, int intervals) {
    const double raw = range / std::max(1, intervals);
    // Written as a negated test so that NaN is caught along with zero and negative ranges.
    if (!(raw > 0.0) || !std::isfinite(raw))
        return 1.0;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / decade;
    // A range of 130 in 4 parts gives 32.5, so decade 10, f 3.25 and step 50.
    return (f < 1.5 ? 1.0 : f < 3.0 ? 2.0 : f < 7.0 ? 5.0 : 10.0) * decade;
}

GridLines GridLinesOf(double lo, double hi, double step) {
    GridLines g;
    g.first = static_cast<long long>(std::ceil(lo / step - 1e-9));
    g.last = static_cast<long long>(std::floor(hi / step + 1e-9));
    return g;
}

QString ValueLabel(double value, double step) {
    if (std::fabs(value) < step * 1e-9)
        value = 0.0;
    return QString::number(value, 'g', 7);
}

QString SecondsLabel(double seconds, double step) {
    if (std::fabs(seconds) < step * 1e-6)
        return QStringLiteral("0 s");
    const double minutes = step / 60.0;
    if (step >= 60.0 && std::fabs(minutes - std::round(minutes)) < 1e-9)
        return QString::number(std::lround(seconds / 60.0)) + QStringLiteral(" min");
    // Step 0.5 gives one decimal, 0.05 two, and 10 none.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    return QString::number(seconds, 'f', decimals) + QStringLiteral(" s");
}

QString ClockLabel(double t, bool tenths) {
    // 90061 s is day 1 with 3661 s left, shown as "+1d 01:01:01".
    const double day = std::floor(t / 86400.0);
    double inDay = t - day * 86400.0;
    // A row's time is the second it was written in (rows within one second are spread over it),
    // so times are cut, not rounded, to what a label shows.
    if (tenths)
        inDay = std::floor(inDay * 10.0 + 1e-6) / 10.0;
    else
        inDay = std::floor(inDay + 1e-9);
    const int whole = static_cast<int>(inDay);
    QString text = QString::asprintf("%02d:%02d:%02d", whole / 3600 % 24, whole / 60 % 60, whole % 60);
    if (tenths)
        text += QString::asprintf(".%d", static_cast<int>(std::lround((inDay - whole) * 10.0)) % 10);
    if (day > 0)
        text = QString::asprintf("+%dd ", static_cast<int>(day)) + text;
    return text;
}

double ClockStep(double span, int pixels, int spacing) {
    static constexpr double kSteps[] = {0.1,  0.2,   0.5,   1,     2,     5,      10,    15,
                                        30,   60,    120,   300,   600,   900,    1800,  3600,
                                        7200, 10800, 21600, 43200, 86400, 172800, 604800};
    // With 600 s on 600 pixels and a spacing of 80, 60 s is too close and 120 s is taken.
    for (double s : kSteps)
        if (s * pixels / span >= spacing)
            return s;
    return kSteps[std::size(kSteps) - 1];
}

} // namespace rt::chart
