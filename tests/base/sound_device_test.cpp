// The sound device on the fake driver (buffers, refill, volume, writers, close) and once end to
// end on SDL's disk audio driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/platform/sound_driver_fake.h"
#include "base/sound/sound_device.h"
#include "support/disk_output.h"
#include "support/temp_dir.h"

namespace {

// A writer whose Write runs a test routine; it logs its id into a shared text.
class C_test_writer : public C_sound_writer {
public:
    using T_write = std::function<void(C_test_writer&, int16_t*, uint32_t)>;
    C_test_writer(C_sound_device* device, char id, std::string* log, T_write fn = {})
        : id_(id), log_(log), fn_(std::move(fn)) {
        device_ = device;
    }
    void Write(int16_t* values, uint32_t count, C_fixed gain) override {
        calls++;
        last_count = count;
        last_gain = gain.Raw();
        if (!device_)
            calls_without_device++;
        if (log_)
            *log_ += id_;
        if (fn_)
            fn_(*this, values, count);
    }
    std::atomic<int> calls{0};
    std::atomic<int> calls_without_device{0};
    uint32_t last_count = 0;
    int32_t last_gain = 0;

private:
    char id_;
    std::string* log_;
    T_write fn_;
};

class SoundDeviceTest : public ::testing::Test {
protected:
    SoundDeviceTest() { driver_.Attach(new C_sound_driver_fake); }
    ~SoundDeviceTest() override { Release(); }

    void Create(uint32_t rate, uint32_t channels, uint32_t flags) {
        device_.Attach(CreateSoundDevice(rate, channels, flags, driver_));
    }
    // Releases the device while the driver plays, so the close does not wait for its time-out.
    void Release() {
        if (device_)
            driver_->CompleteWhile([&] { device_ = nullptr; });
    }
    // Completes n buffers; each must be there to complete.
    void Complete(int n) {
        for (int i = 0; i < n; i++)
            ASSERT_TRUE(driver_->CompleteNext());
    }

    C_smart_ptr<C_sound_driver_fake> driver_;
    C_smart_ptr<C_sound_device> device_;
};

bool AllEqual(const std::vector<int16_t>& v, int16_t value) {
    for (int16_t x : v)
        if (x != value)
            return false;
    return !v.empty();
}

TEST_F(SoundDeviceTest, OpensWithThreeSilentBuffersOfTheRuledSize) {
    struct Row {
        uint32_t rate, channels, flags, values;
    };
    const Row rows[] = {
        {44100, 2, 2, 5504}, {44100, 2, 3, 3520}, {22050, 1, 0, 1376}, {8000, 1, 1, 320}, {44100, 1, 0, 2752},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " Hz, " << r.channels << " ch, flags " << r.flags);
        driver_.Attach(new C_sound_driver_fake);
        Create(r.rate, r.channels, r.flags);
        EXPECT_EQ(SoundValuesPerBuffer(r.rate, r.channels, r.flags), r.values);
        int16_t* first = nullptr;
        uint32_t count = 0;
        device_->GetBuffer(first, count);
        EXPECT_EQ(count, r.values);
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(driver_->GetRate(), r.rate);
        EXPECT_EQ(driver_->GetChannels(), r.channels);
        EXPECT_FALSE(driver_->IsPaused());
        EXPECT_EQ(driver_->GetQueuedSlots(), (std::vector<uint32_t>{0, 1, 2}));
        // The applied volume starts at 2.0, so the first refill sets full volume.
        EXPECT_EQ(driver_->GetVolumeCalls(), (std::vector<uint32_t>{0xFFFFFFFF}));
        for (int i = 0; i < 3; i++) {
            std::vector<int16_t> played;
            ASSERT_TRUE(driver_->CompleteNext(&played));
            EXPECT_EQ(played.size(), r.values);
            EXPECT_TRUE(AllEqual(played, 0));
        }
        EXPECT_EQ(driver_->GetQueuedSlots(), (std::vector<uint32_t>{0, 1, 2}));
        Release();
    }
}

TEST_F(SoundDeviceTest, RefillClearsOrKeepsTheBufferByFlagAndWriters) {
    enum E_writer { NONE, SILENT, ADDS_5 };
    struct Row {
        const char* name;
        uint32_t flags;
        E_writer writer;
        int16_t expected; // after the buffer held 1000 from the last time it was played
    };
    const Row rows[] = {
        {"no writer", 0, NONE, 0},       {"no writer, writers own the buffer", 2, NONE, 0},
        {"silent writer", 0, SILENT, 0}, {"silent writer owning the buffer", 2, SILENT, 1000},
        {"adding writer", 0, ADDS_5, 5}, {"adding writer owning the buffer", 2, ADDS_5, 1005},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        driver_.Attach(new C_sound_driver_fake);
        Create(22050, 1, r.flags);
        C_test_writer writer(device_, 'w', nullptr, [&](C_test_writer&, int16_t* v, uint32_t n) {
            if (r.writer == ADDS_5)
                for (uint32_t i = 0; i < n; i++)
                    v[i] += 5;
        });
        if (r.writer != NONE)
            device_->Register(&writer);
        int16_t* slot0 = nullptr;
        uint32_t count = 0;
        device_->GetBuffer(slot0, count);
        for (uint32_t i = 0; i < count; i++)
            slot0[i] = 1000;
        std::vector<int16_t> played;
        ASSERT_TRUE(driver_->CompleteNext(&played));
        EXPECT_TRUE(AllEqual(played, 1000));
        Complete(2);
        ASSERT_TRUE(driver_->CompleteNext(&played));
        EXPECT_TRUE(AllEqual(played, r.expected)) << played[0];
        if (r.writer != NONE)
            device_->Unregister(&writer, true);
        Release();
    }
}

TEST_F(SoundDeviceTest, VolumeRequestsReachTheDriverOnceAtTheNextRefill) {
    struct Row {
        const char* name;
        std::vector<int32_t> requests; // each followed by one refill
        bool as_level;
        std::vector<uint32_t> calls; // after the one made at opening
    };
    const Row rows[] = {
        {"half", {0x8000}, false, {0x80008000}},
        {"same request twice", {0x8000, 0x8000}, false, {0x80008000}},
        {"1.0 is applied already", {0x10000}, false, {}},
        {"above 1.0 is full", {0x30000}, false, {0xFFFFFFFF}},
        {"just below 1.0", {0xFFFF}, false, {0xFFFFFFFF}},
        {"silence", {0}, false, {0}},
        {"negative is silence", {-0x8000}, false, {0}},
        {"level of 0x10000 steps", {0x4000, 0x10000}, true, {0x40004000, 0xFFFFFFFF}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        driver_.Attach(new C_sound_driver_fake);
        Create(44100, 2, 2);
        EXPECT_EQ(device_->GetVolumeSteps(), 0x10000u);
        for (int32_t v : r.requests) {
            if (r.as_level)
                device_->SetVolumeLevel(static_cast<uint32_t>(v));
            else
                device_->SetVolume(C_fixed::FromRaw(v));
            Complete(1);
        }
        std::vector<uint32_t> expected{0xFFFFFFFF};
        expected.insert(expected.end(), r.calls.begin(), r.calls.end());
        EXPECT_EQ(driver_->GetVolumeCalls(), expected);
        Release();
    }
}

TEST_F(SoundDeviceTest, WritersAreCalledNewestFirstAndMayLeaveInsideWrite) {
    struct Row {
        char leaves; // the writer that unregisters itself in its first Write, or 0
        const char* first_pass;
        const char* second_pass;
    };
    const Row rows[] = {
        {0, "cba", "cba"},
        {'c', "cba", "ba"},
        {'b', "cba", "ca"},
        {'a', "cba", "cb"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "leaving: " << (r.leaves ? r.leaves : '-'));
        driver_.Attach(new C_sound_driver_fake);
        Create(44100, 2, 0);
        std::string log;
        auto leave = [&](C_test_writer& w, int16_t*, uint32_t) { w.GetDevice()->Unregister(&w, false); };
        C_test_writer a(device_, 'a', &log, r.leaves == 'a' ? leave : C_test_writer::T_write{});
        C_test_writer b(device_, 'b', &log, r.leaves == 'b' ? leave : C_test_writer::T_write{});
        C_test_writer c(device_, 'c', &log, r.leaves == 'c' ? leave : C_test_writer::T_write{});
        for (C_test_writer* w : {&a, &b, &c})
            device_->Register(w);
        Complete(1);
        EXPECT_EQ(log, r.first_pass);
        log.clear();
        Complete(1);
        EXPECT_EQ(log, r.second_pass);
        EXPECT_EQ(a.last_count, 5504u);
        EXPECT_EQ(a.last_gain, 0x5555);
        for (C_test_writer* w : {&a, &b, &c})
            device_->Unregister(w, true);
        log.clear();
        Complete(1);
        EXPECT_EQ(log, "");
        Release();
    }
}

TEST_F(SoundDeviceTest, UnregisteringAStrangerChangesNothingAndAWriterMayComeBack) {
    Create(44100, 2, 0);
    std::string log;
    C_test_writer a(device_, 'a', &log), b(device_, 'b', &log), stranger(device_, 's', &log);
    device_->Register(&a);
    device_->Register(&b);
    device_->Unregister(&stranger, true);
    Complete(1);
    EXPECT_EQ(log, "ba");
    device_->Unregister(&b, true);
    device_->Register(&b);
    device_->Unregister(&a, true);
    device_->Register(&a);
    log.clear();
    Complete(1);
    EXPECT_EQ(log, "ab");
    device_->Unregister(&a, true);
    device_->Unregister(&b, true);
}

TEST_F(SoundDeviceTest, RegisteringARegisteredWriterIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Create(44100, 2, 0);
    C_test_writer a(device_, 'a', nullptr), b(device_, 'b', nullptr);
    device_->Register(&a);
    device_->Register(&b);
    // b is the head; a is the tail, whose link is null like an unregistered writer's.
    EXPECT_EXIT(device_->Register(&b), testing::ExitedWithCode(1), "Fatal error: Can't snd reg.\n");
    EXPECT_EXIT(device_->Register(&a), testing::ExitedWithCode(1), "Fatal error: Can't snd reg.\n");
    device_->Unregister(&a, true);
    device_->Unregister(&b, true);
}

TEST_F(SoundDeviceTest, PauseStopsTheDriverAndResumeRestartsIt) {
    Create(44100, 2, 0);
    device_->Pause(false);
    EXPECT_TRUE(driver_->IsPaused());
    EXPECT_FALSE(driver_->CompleteNext());
    device_->Pause(true);
    EXPECT_FALSE(driver_->IsPaused());
    EXPECT_TRUE(driver_->CompleteNext());
}

// Close waits for the queued buffers when the driver plays them, gives up after its time-out
// when it does not, and in both cases no writer runs once the release has returned.
TEST_F(SoundDeviceTest, CloseReturnsAndNothingRunsAfterwards) {
    for (bool driver_plays : {true, false}) {
        SCOPED_TRACE(driver_plays ? "driver plays" : "driver stalls");
        driver_.Attach(new C_sound_driver_fake);
        Create(44100, 2, 2);
        C_test_writer writer(device_, 'w', nullptr);
        device_->Register(&writer);
        if (driver_plays) {
            driver_->CompleteWhile([&] {
                while (writer.calls.load() < 3)
                    std::this_thread::yield();
                device_ = nullptr;
            });
        } else {
            device_ = nullptr;
        }
        int calls_at_close = writer.calls.load();
        EXPECT_TRUE(driver_->WasClosed());
        EXPECT_EQ(writer.GetDevice(), nullptr);
        EXPECT_FALSE(driver_->CompleteNext());
        EXPECT_EQ(writer.calls.load(), calls_at_close);
        EXPECT_EQ(writer.calls_without_device.load(), 0);
        EXPECT_TRUE(driver_->GetQueuedSlots().empty());
        if (!driver_plays) {
            EXPECT_EQ(writer.calls.load(), 0);
        }
    }
}

TEST_F(SoundDeviceTest, SilentDeviceMakesNoDriverCallAndHarmsNothing) {
    driver_->SetOpenFails(true);
    Create(44100, 2, 2);
    EXPECT_EQ(device_->GetSampleRate(), 44100u);
    EXPECT_EQ(device_->GetNumChannels(), 2u);
    C_test_writer writer(device_, 'w', nullptr);
    device_->Register(&writer);
    device_->Pause(false);
    device_->Pause(true);
    device_->SetVolume(C_fixed::FromRaw(0x8000));
    int16_t* values = reinterpret_cast<int16_t*>(1);
    uint32_t count = 0;
    device_->GetBuffer(values, count);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(count, 5504u);
    device_ = nullptr;
    EXPECT_EQ(driver_->GetCallCount(), 1); // the open that failed
    EXPECT_EQ(writer.calls.load(), 0);
    EXPECT_EQ(writer.GetDevice(), nullptr);
}

// A writer that overwrites the buffer with a running counter 1, 2, 3 ... times a factor.
class C_counter_writer : public C_sound_writer {
public:
    C_counter_writer(C_sound_device* device, int factor) : factor_(factor) { device_ = device; }
    void Write(int16_t* values, uint32_t count, C_fixed) override {
        for (uint32_t i = 0; i < count; i++)
            values[i] = static_cast<int16_t>(factor_ * (1 + written_++ % 16000));
        buffers.fetch_add(1);
    }
    std::atomic<int> buffers{0};
    uint32_t written_ = 0; // read after the writer is unregistered

private:
    int factor_;
};

// The disk driver writes what SDL's callback produced: after the primed silence the file must
// hold the counter with no gap and no repeat, at the requested volume, then silence again.
TEST(SoundDeviceSdl, DiskOutputHoldsTheWrittenCounterInOrder) {
    struct Row {
        int32_t volume;
        int factor; // the writer writes factor x counter; the volume brings it back to counter
    };
    for (Row r : {Row{0x10000, 1}, Row{0x8000, 2}}) {
        SCOPED_TRACE(testing::Message() << "volume " << std::hex << r.volume);
        test::C_disk_output output;
        C_smart_ptr<C_sound_device> device;
        device.Attach(CreateSoundDevice(44100, 2, 2));
        C_counter_writer writer(device, r.factor);
        device->SetVolume(C_fixed::FromRaw(r.volume));
        device->Register(&writer);
        test::C_disk_output::WaitUntil([&] { return writer.buffers.load() >= 20; });
        ASSERT_GE(writer.buffers.load(), 20) << "the disk driver never asked for sound";
        device->Unregister(&writer, true);
        device = nullptr;

        std::vector<int16_t> samples = output.Samples();
        size_t i = 0;
        while (i < samples.size() && samples[i] == 0)
            i++;
        ASSERT_GE(i, 3u * 5504) << "the three primed buffers are silence";
        for (uint32_t n = 0; n < writer.written_; n++, i++) {
            ASSERT_LT(i, samples.size()) << "file ends after " << n << " of " << writer.written_;
            ASSERT_EQ(samples[i], 1 + n % 16000) << "value " << n;
        }
        for (; i < samples.size(); i++)
            ASSERT_EQ(samples[i], 0) << "after the counter, at " << i;
    }
}

// With flag bit 1 a writer that stops writing leaves its old buffers to be played again: each
// replay must sound at the requested volume, so the volume is applied to what plays, never in place.
TEST(SoundDeviceSdl, ReplayedBuffersKeepTheirVolume) {
    test::C_disk_output output;
    C_smart_ptr<C_sound_device> device;
    device.Attach(CreateSoundDevice(44100, 2, SOUND_DEVICE_WRITERS_OWN_BUFFER));
    C_test_writer writer(device, 'w', nullptr, [](C_test_writer& w, int16_t* v, uint32_t n) {
        if (w.calls.load() <= 3) // one write into each of the three buffers, then never again
            for (uint32_t i = 0; i < n; i++)
                v[i] = 2000;
    });
    device->SetVolume(C_fixed::FromRaw(0x8000));
    device->Register(&writer);
    test::C_disk_output::WaitUntil([&] { return writer.calls.load() >= 12; });
    ASSERT_GE(writer.calls.load(), 12) << "the disk driver never asked for sound";
    device->Unregister(&writer, true);
    device = nullptr;

    std::vector<int16_t> samples = output.Samples();
    size_t halved = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        ASSERT_TRUE(samples[i] == 0 || samples[i] == 1000) << samples[i] << " at " << i;
        halved += samples[i] == 1000;
    }
    // The twelfth refill came after nine written or replayed buffers had played.
    EXPECT_GE(halved, 9u * 5504);
}

} // namespace
