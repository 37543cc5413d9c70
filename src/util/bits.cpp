#include <cstring>

#include "OrvaneLogger/util.hpp"

void toBinary(uint32_t value, int16_t bitCount, unsigned char* const bits) {
    if (bits == nullptr) return;
    // Positions from 32 on repeat the pattern: the shift is taken modulo the width, which
    // also keeps it defined.
    for (int i = 0; i < bitCount; ++i) {
        bits[i] = static_cast<unsigned char>((value >> (i % 32)) & 1u);
    }
}

// The bits travel through memcpy, so no conversion touches them: a signalling NaN or a
// negative zero keeps its exact pattern both ways.
uint32_t FloatToHex(float value) {
    static_assert(sizeof(float) == sizeof(uint32_t), "float must be IEEE 754 single precision");
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float HexToFloat(uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
