// C_random: random numbers from the C library's generator, seeded from the clock.
#pragma once

#include <cstdint>

#include "base/platform/clock.h"

// Has no state of its own: every C_random draws from the one global rand() sequence, so it is
// used on the main thread only.
class C_random {
public:
    // Seeds the generator from the current UTC time.
    C_random();

    void SetSeed(uint32_t value);
    // A full 32-bit value made of three draws.
    uint32_t Get32();
    // Uniform in 0..n-1; n = 0 gives the whole 32-bit range, n = 1 gives 0 without drawing.
    uint32_t Get(uint32_t n);
};

// The seed for a time: milliseconds counted with 31-day months and 372-day years (wrapping).
uint32_t RandomSeedFromTime(const C_system_time& t);
