// The check of a downloaded update package: a detached Ed25519 signature (64 raw bytes, fetched
// beside the package) over the package's bytes, against the update-key of the service settings.
#pragma once

#include <cstdint>

#include "base/core/str.h"

enum E_signature_result : int {
    SIGNATURE_VALID = 0,
    SIGNATURE_NO_KEY,       // the key is unset or not 64 hexadecimal digits
    SIGNATURE_UNREADABLE,   // the package or the signature file cannot be read
    SIGNATURE_BAD_SIZE,     // the signature file is not 64 bytes
    SIGNATURE_MISMATCH,     // the signature does not check
    SIGNATURE_CRYPTO_ERROR, // the library could not start
};

// key_hex is the 32-byte public key as 64 hexadecimal digits.
E_signature_result VerifyPackageSignature(const Cstr_w& package_file, const Cstr_w& signature_file,
                                          const Cstr_c& key_hex);
