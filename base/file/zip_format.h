// Record layouts of the ZIP format that the package reader uses, and its little-endian fields.
#pragma once

#include <cstdint>

namespace zip_format {

constexpr uint32_t END_SIGNATURE = 0x06054b50;
constexpr uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr uint32_t END_RECORD_SIZE = 22;
constexpr uint32_t CENTRAL_HEADER_SIZE = 46;
constexpr uint32_t LOCAL_HEADER_SIZE = 30;

inline uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

} // namespace zip_format
