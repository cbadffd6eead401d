// Record layouts of the ZIP format that the package reader uses.
#pragma once

#include <cstdint>

namespace zip_format {

constexpr uint32_t END_SIGNATURE = 0x06054b50;
constexpr uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr uint32_t END_RECORD_SIZE = 22;
constexpr uint32_t CENTRAL_HEADER_SIZE = 46;
constexpr uint32_t LOCAL_HEADER_SIZE = 30;

} // namespace zip_format
