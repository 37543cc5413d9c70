// Order statistics of a set of measurements.
#pragma once

#include <vector>

namespace orvane::bench {

// The value below which the fraction `p` (0..1) of the values lie, by the nearest rank;
// 0 for no values.
double Percentile(std::vector<double> values, double p);
inline double Median(const std::vector<double>& values) {
    return Percentile(values, 0.5);
}

}  // namespace orvane::bench
