// C_md5: the MD5 message digest (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>

class C_md5 {
public:
    C_md5();
    void Update(const void* data, size_t size);
    // Writes the 16-byte digest; the context must be constructed again before further use.
    void Final(uint8_t digest[16]);
    // Mixes one 64-byte block into the state.
    void Transform(const uint8_t block[64]);

private:
    uint32_t count_[2]; // bytes so far: low word, high word
    uint32_t state_[4];
    uint8_t buffer_[64];
};
