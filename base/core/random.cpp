// C_random over srand/rand.
#include "base/core/random.h"

#include <cstdlib>

#include "base/core/int_helpers.h"

// Supplies random numbers from the C library's rand, seeded by packing a clock time into 32 bits.
// The constructor feeds that seed to srand, Get32 joins three draws into one value, and Get cuts
// such values down to a range. Constructing another C_random reseeds the sequence for all users.
uint32_t RandomSeedFromTime(const C_system_time& t) {
    uint32_t v = uint32_t(t.year) * 372u + (uint32_t(t.month) - 1u) * 31u + (uint32_t(t.day) - 1u);
    v = v * 24u + t.hour;
    v = v * 60u + t.minute;
    v = v * 60u + t.second;
    return v * 1000u + t.milliseconds;
}

C_random::C_random() {
    SetSeed(RandomSeedFromTime(GetSystemTimeUtc()));
}

void C_random::SetSeed(uint32_t value) {
    std::srand(value);
}

uint32_t C_random::Get32() {
    uint32_t a = uint32_t(std::rand());
    uint32_t b = uint32_t(std::rand());
    uint32_t c = uint32_t(std::rand());
    // rand promises only 15 bits. With shifts of 0, 11 and 22, the three draws overlap and
    // together reach all 32 bits.
    return a ^ ((b ^ (c << 11)) << 11);
}

uint32_t C_random::Get(uint32_t n) {
    if (n == 0)
        return Get32();
    if (n == 1)
        return 0;
    int bits = HighestBit(n - 1) + 1;
    // A shift by 32 would be undefined, hence the separate case. For n = 6 the mask is 7, and
    // draws of 6 or 7 are thrown away and repeated; a remainder would favour the low values.
    uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    for (;;) {
        uint32_t v = Get32() & mask;
        if (v < n)
            return v;
    }
}
