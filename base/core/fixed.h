// C_fixed: the 16.16 fixed-point number used for gains, volumes, scales and scroll positions.
#pragma once

#include <compare>
#include <cstdint>

// One signed 32-bit word whose value is word / 65536. Arithmetic wraps as 32-bit integers do.
class C_fixed {
public:
    C_fixed() = default;
    // The whole number n (n << 16).
    explicit constexpr C_fixed(int n) : raw_(int32_t(uint32_t(n) << 16)) {}

    static constexpr C_fixed FromRaw(int32_t raw) {
        C_fixed f;
        f.raw_ = raw;
        return f;
    }
    // n hundredths, to the nearest step: 100 gives 1.0, 75 gives 0.75.
    static constexpr C_fixed FromHundredths(int n) {
        return FromRaw(int32_t(uint32_t(n) * 41943u + 32u) >> 6);
    }

    constexpr int32_t Raw() const { return raw_; }
    // The whole part, rounded toward minus infinity.
    constexpr int ToInt() const { return raw_ >> 16; }

    constexpr C_fixed operator+(C_fixed o) const {
        return FromRaw(int32_t(uint32_t(raw_) + uint32_t(o.raw_)));
    }
    constexpr C_fixed operator-(C_fixed o) const {
        return FromRaw(int32_t(uint32_t(raw_) - uint32_t(o.raw_)));
    }
    constexpr C_fixed operator-() const { return FromRaw(int32_t(0u - uint32_t(raw_))); }
    constexpr C_fixed& operator+=(C_fixed o) { return *this = *this + o; }
    constexpr C_fixed& operator-=(C_fixed o) { return *this = *this - o; }
    // The 64-bit product shifted right arithmetically, so the result goes toward minus infinity.
    constexpr C_fixed operator*(C_fixed o) const { return FromRaw(int32_t((int64_t(raw_) * o.raw_) >> 16)); }
    constexpr C_fixed& operator*=(C_fixed o) { return *this = *this * o; }
    // Truncates toward zero. The divisor must not be 0.
    constexpr C_fixed operator/(C_fixed o) const { return FromRaw(int32_t(int64_t(raw_) * 65536 / o.raw_)); }
    constexpr C_fixed& operator/=(C_fixed o) { return *this = *this / o; }
    // n is taken as an unsigned byte; shifting by 32 or more gives 0.
    constexpr C_fixed operator<<(int n) const {
        uint8_t s = uint8_t(n);
        return FromRaw(s < 32 ? int32_t(uint32_t(raw_) << s) : 0);
    }
    constexpr C_fixed& operator<<=(int n) { return *this = *this << n; }
    // Arithmetic shift; 32 or more shifts by 31.
    constexpr C_fixed operator>>(int n) const {
        uint8_t s = uint8_t(n);
        return FromRaw(raw_ >> (s < 32 ? s : 31));
    }
    constexpr C_fixed& operator>>=(int n) { return *this = *this >> n; }

    constexpr bool operator==(const C_fixed&) const = default;
    constexpr auto operator<=>(const C_fixed&) const = default;
    // Comparisons with a raw word (not a whole number): f < 0x8000 means f below 0.5.
    constexpr bool operator==(int32_t raw) const { return raw_ == raw; }
    constexpr auto operator<=>(int32_t raw) const { return raw_ <=> raw; }

private:
    int32_t raw_ = 0;
};
