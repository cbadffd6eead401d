// C_sound_writer: anything that the sound device asks to fill its buffers.
#pragma once

#include <cstdint>

#include "base/core/fixed.h"
#include "base/core/unknown.h"

class C_sound_device;

class C_sound_writer : public core::C_unknown {
public:
    // Called on the device's thread with the device's lock held: count interleaved 16-bit
    // values (left, right on a stereo device) to overwrite or add into, and the gain the device
    // hands every writer. A writer may unregister itself from here, with lock false.
    virtual void Write(int16_t* values, uint32_t count, C_fixed gain) = 0;

    // The device this writer plays on; null once that device has closed.
    C_sound_device* GetDevice() const { return device_; }

protected:
    // Set by the derived class; the device clears it, under its lock, when it closes.
    C_sound_device* device_ = nullptr;

private:
    friend class C_sound_device_imp;
    // The next registered writer; only the device writes it, under its lock.
    C_sound_writer* next_ = nullptr;
};
