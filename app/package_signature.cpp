/*
 * Checks an update package against a detached signature with libsodium. The key and the
 * signature's size are tested before the whole package is read into memory. Success comes only
 * from the last return, so an added early exit needs a failure code.
 */
#include "app/package_signature.h"

#include <sodium.h>

#include "app/services.h"
#include "app/update_list.h"
#include "base/file/file.h"
#include "net/text/text_cursor.h"

namespace {

// sodium_init is safe to call again, but one call is all the library needs.
bool StartSodium() {
    // The static is set once, so a failed start stays failed.
    static const bool started = sodium_init() >= 0;
    return started;
}

} // namespace

E_signature_result VerifyPackageSignature(const Cstr_w& package_file, const Cstr_w& signature_file,
                                          const Cstr_c& key_hex) {
    if (!IsServiceKey(key_hex.Text()))
        return SIGNATURE_NO_KEY;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    const char* hex = key_hex.Text();
    // Two digits make a byte, high half first: "a3" gives 0xA3.
    for (unsigned i = 0; i < sizeof(key); ++i)
        key[i] = uint8_t(HexDigit(hex[2 * i]) << 4 | HexDigit(hex[2 * i + 1]));

    C_buffer<char> signature, package;
    if (!ReadWholeFile(signature_file, signature, kPackageSignatureLimit))
        return SIGNATURE_UNREADABLE;
    // The buffer counts one element beyond the file's bytes: 64 bytes count as 65.
    if (signature.Count() - 1 != crypto_sign_BYTES)
        return SIGNATURE_BAD_SIZE;
    if (!ReadWholeFile(package_file, package, kPackageLimit))
        return SIGNATURE_UNREADABLE;
    if (!StartSodium())
        return SIGNATURE_CRYPTO_ERROR;
    int r = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.Data()),
                                        reinterpret_cast<const unsigned char*>(package.Data()),
                                        static_cast<unsigned long long>(package.Count() - 1), key);
    return r == 0 ? SIGNATURE_VALID : SIGNATURE_MISMATCH;
}
