// The update package check: Ed25519 signatures made by the openssl command line, a signer
// independent of the library that checks them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/openssl_signer.h"
#include "app/package_signature.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the signature check over real files in a temporary program folder. Keys and signatures come
// from the signing helpers, which write under folder_, while Verify names the same folder by its
// device path, so both sides meet in p.cab and p.cab.sig. A test must write the package before
// Sign, and any later write to either file changes what the next Verify sees.
class PackageSignature : public ::testing::Test {
protected:
    test::ScopedProgramDir dirs_;
    fs::path folder_ = dirs_.ProgramDir() / "Melodeck/tmp";

    void SetUp() override {
        ASSERT_EQ(test::MissingPrograms({{"openssl", "openssl"}}), "");
        fs::create_directories(folder_);
    }
    std::string Path(const char* name) const { return (folder_ / name).string(); }
    std::string MakeKey(const char* name) const {
        std::string hex = app_test::MakeSigningKey(Path(name));
        EXPECT_EQ(hex.size(), 64u);
        return hex;
    }
    void Sign(const char* key, const char* file, const char* signature) const {
        app_test::SignFile(Path(key), Path(file), Path(signature));
        ASSERT_EQ(fs::file_size(Path(signature)), 64u);
    }
    void Write(const char* name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // The two paths are fixed, so tests vary the files' contents and the key. The key is the
    // 64-digit hex text that MakeKey returns.
    E_signature_result Verify(const std::string& key) const {
        return VerifyPackageSignature(u"Melodeck\\tmp\\p.cab", u"Melodeck\\tmp\\p.cab.sig", key.c_str());
    }
};

TEST_F(PackageSignature, GoodAndTamperedPackages) {
    const std::string key = MakeKey("key.pem"), other = MakeKey("other.pem");
    std::string package(5000, '\0');
    for (size_t i = 0; i < package.size(); ++i)
        package[i] = char(i * 7 + 3);
    Write("p.cab", package);
    Sign("key.pem", "p.cab", "p.cab.sig");
    EXPECT_EQ(Verify(key), SIGNATURE_VALID);
    EXPECT_EQ(Verify(other), SIGNATURE_MISMATCH);

    std::string flipped = package;
    // One changed bit in the middle, with size and signature kept, has to be enough for a
    // mismatch.
    flipped[2500] ^= 0x01;
    Write("p.cab", flipped);
    EXPECT_EQ(Verify(key), SIGNATURE_MISMATCH);

    // The package is whole again, so the mismatch below comes from the signer alone.
    Write("p.cab", package);
    Sign("other.pem", "p.cab", "p.cab.sig");
    EXPECT_EQ(Verify(key), SIGNATURE_MISMATCH);
}

TEST_F(PackageSignature, MissingPiecesAreRefused) {
    const std::string key = MakeKey("key.pem");
    Write("p.cab", "package");
    Sign("key.pem", "p.cab", "p.cab.sig");
    const std::string signature = test::TempDir::Read(Path("p.cab.sig"));

    EXPECT_EQ(Verify(""), SIGNATURE_NO_KEY);
    // 63 digits, then 64 characters ending in a non-hex one: both count as no key.
    EXPECT_EQ(Verify(key.substr(1)), SIGNATURE_NO_KEY);
    EXPECT_EQ(Verify(key.substr(1) + "g"), SIGNATURE_NO_KEY);
    Write("p.cab.sig", signature.substr(0, 63));
    EXPECT_EQ(Verify(key), SIGNATURE_BAD_SIZE);
    Write("p.cab.sig", signature + "x");
    EXPECT_EQ(Verify(key), SIGNATURE_BAD_SIZE);
    fs::remove(Path("p.cab.sig"));
    EXPECT_EQ(Verify(key), SIGNATURE_UNREADABLE);
    // The signature is restored first, so the missing package is the one cause left.
    Write("p.cab.sig", signature);
    fs::remove(Path("p.cab"));
    EXPECT_EQ(Verify(key), SIGNATURE_UNREADABLE);
}

} // namespace
