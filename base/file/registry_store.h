// Registry values as files under "Melodeck\registry\" in the program folder, and their streams.
#pragma once

#include "base/file/file_streams.h"

// The file of a registry value: "Melodeck\registry\" + root + key + value name, A-Z lowered (the
// registry ignores case), as a full path. False for a name that is not a registry path or whose
// key or value names are empty, "." or "..", or hold '/', so that no name leaves the store.
bool GetRegistryValuePath(const Cstr_w& name, Cstr_w& path);

// A registry value, read whole into memory.
class C_file_read_registry : public C_file_read_base {
public:
    // Values are written 8192 bytes at most; larger files in the store are not values.
    static constexpr uint32_t MAX_VALUE_SIZE = 1 << 20;

    ~C_file_read_registry() override;
    bool Open(const Cstr_w& name) override;
    uint32_t GetSize() const override { return size_; }
    void Seek(uint32_t position) override;
    uint32_t Refill() override { return 0; }

private:
    uint32_t size_ = 0;
};

// A registry value collected in an 8192-byte buffer and stored when the stream is deleted.
class C_file_write_registry : public C_file_write_base {
public:
    static constexpr uint32_t BUFFER_SIZE = 8192;

    ~C_file_write_registry() override;
    bool Open(const Cstr_w& name, uint32_t mode) override;
    uint32_t Write(const void* data, uint32_t size) override;
    uint32_t GetSize() const override { return used_; }
    uint32_t GetCurrPos() const override { return used_; }
    void Seek(uint32_t position) override;

private:
    Cstr_w path_;
    uint8_t* buffer_ = nullptr;
    uint32_t used_ = 0;
};
