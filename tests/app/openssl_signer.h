// Ed25519 keys and detached signatures made by the openssl command line, a signer independent of
// the library that checks them.
#pragma once

#include <filesystem>
#include <string>

#include "support/host_tools.h"

namespace app_test {

// A new key pair in the PEM file; the public key as 64 hex digits (the last 32 bytes of its DER
// form), or less when openssl failed.
inline std::string MakeSigningKey(const std::filesystem::path& pem) {
    const std::string p = pem.string();
    test::CommandOutput("openssl genpkey -algorithm ed25519 -out '" + p + "' 2>&1");
    return test::CommandOutput("openssl pkey -in '" + p +
                               "' -pubout -outform DER | tail -c 32 | od -An -tx1 | tr -d ' \\n'");
}

// Writes the 64-byte signature of the file's bytes.
inline void SignFile(const std::filesystem::path& pem, const std::filesystem::path& file,
                     const std::filesystem::path& signature) {
    test::CommandOutput("openssl pkeyutl -sign -rawin -inkey '" + pem.string() + "' -in '" + file.string() +
                        "' -out '" + signature.string() + "' 2>&1");
}

} // namespace app_test
