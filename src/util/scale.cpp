#include "OrvaneLogger/util.hpp"

void toScale(float value, float inMin, float inMax, float outMin, float outMax, float* result) {
    if (result == nullptr) return;
    // Quotient first, then the product, then the difference, all in double; the one
    // rounding to float happens at the store. Equal bounds divide by zero, which IEEE
    // arithmetic answers with an infinity or a NaN rather than a trap.
    const double quotient = (static_cast<double>(inMax) - static_cast<double>(value)) /
                            (static_cast<double>(inMax) - static_cast<double>(inMin));
    const double product = quotient * (static_cast<double>(outMax) - static_cast<double>(outMin));
    *result = static_cast<float>(static_cast<double>(outMax) - product);
}
