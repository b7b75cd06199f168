#include "sound/mixer.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "sound/audio_flags.h"
#include "sound/click_noise_source.h"
#include "sound/soft_limiter.h"
#include "tests/sound/sound_test_support.h"

namespace {

// The mixer is global: every test starts and ends with empty lists.
class mixer : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        audio_enabled = 0;
        mixer_purge();
        ASSERT_EQ(counted_source::alive, 0);
    }
    static void add(int frames, int16_t left, int16_t right) {
        mixer_add_source(std::make_unique<counted_source>(frames, left, right));
    }
};

} // namespace

TEST_F(mixer, sums_sources_and_limits_the_sum) {
    audio_enabled = 1;
    add(10, 1000, -2000);
    add(10, 300, 500);
    int16_t l = 0, r = 0;
    mixer_mix_frame(&l, &r);
    EXPECT_EQ(l, 1300);
    EXPECT_EQ(r, -1500);

    add(10, 32767, -32767);
    add(10, 32767, -32767);
    mixer_mix_frame(&l, &r);
    EXPECT_EQ(l, mixer_soft_limit(1300 + 65534));
    EXPECT_EQ(r, mixer_soft_limit(-1500 - 65534));
}

TEST_F(mixer, two_full_scale_sources_come_out_as_24575) {
    audio_enabled = 1;
    add(1, 32767, 32767);
    add(1, 32767, 32767);
    int16_t l = 0, r = 0;
    mixer_mix_frame(&l, &r);
    EXPECT_EQ(l, 24575);
    EXPECT_EQ(r, 24575);
}

// An ended source leaves the mix at once but is deleted only by the next
// purge, on the calling (GUI) thread.
TEST_F(mixer, ended_sources_wait_on_the_finished_list_for_the_purge) {
    audio_enabled = 1;
    add(2, 100, 100);
    add(5, 10, 10);
    int16_t l = 0, r = 0;
    mixer_mix_frame(&l, &r);
    mixer_mix_frame(&l, &r);
    EXPECT_EQ(l, 110);
    mixer_mix_frame(&l, &r); // the first source ends here
    EXPECT_EQ(l, 10);
    EXPECT_EQ(counted_source::alive, 2);
    mixer_purge();
    EXPECT_EQ(counted_source::alive, 1); // only the finished one went
    for (int i = 0; i < 3; i++)
        mixer_mix_frame(&l, &r);
    EXPECT_EQ(l, 0);
    mixer_purge();
    EXPECT_EQ(counted_source::alive, 0);
}

TEST_F(mixer, with_audio_off_sources_are_dropped_at_once) {
    audio_enabled = 1;
    add(100, 1, 1);
    audio_enabled = 0;
    mixer_purge(); // audio went off: the active source goes too
    EXPECT_EQ(counted_source::alive, 0);

    add(100, 1, 1); // a button click while sound is off costs nothing
    EXPECT_EQ(counted_source::alive, 0);
    int16_t l = 5, r = 5;
    mixer_mix_frame(&l, &r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);
}

TEST_F(mixer, a_click_is_mixed_for_351_frames) {
    audio_enabled = 1;
    mixer_add_source(std::make_unique<click_noise_source>());
    click_noise_source reference;
    int16_t l = 0, r = 0, expected = 0, unused = 0;
    for (int i = 0; i < 351; i++) {
        reference.next_sample(&expected, &unused);
        mixer_mix_frame(&l, &r);
        ASSERT_EQ(l, mixer_soft_limit(expected)) << "frame " << i;
    }
    mixer_mix_frame(&l, &r);
    EXPECT_EQ(l, 0);
}

namespace {

// A source that notes what the mixer did to it from the audio thread: a
// source deleted before it told the mixer it ended, or while its sample is
// being taken, was deleted while the mixer could still reach it.
struct tracked_source : mixer_source {
    static std::atomic<int> created, deleted, deleted_early, deleted_while_mixing, samples;
    static std::atomic<const tracked_source *> mixing;
    explicit tracked_source(int frames) : remaining(frames) { created++; }
    ~tracked_source() override {
        if (!ended.load()) deleted_early++;
        if (mixing.load() == this) deleted_while_mixing++;
        deleted++;
    }
    int next_sample(int16_t *left, int16_t *right) override {
        mixing = this;
        int more = remaining > 0;
        if (more) {
            remaining--;
            *left = 7;
            *right = -7;
            samples++;
        } else {
            ended = true;
        }
        mixing = nullptr;
        return more;
    }
    int remaining;
    std::atomic<bool> ended{false};
};
std::atomic<int> tracked_source::created{0}, tracked_source::deleted{0},
    tracked_source::deleted_early{0}, tracked_source::deleted_while_mixing{0},
    tracked_source::samples{0};
std::atomic<const tracked_source *> tracked_source::mixing{nullptr};

} // namespace

// The audio thread mixes while the GUI thread adds and purges: every source
// is deleted once, only after it ended and never while it is being mixed.
TEST_F(mixer, concurrent_mixing_adding_and_purging) {
    audio_enabled = 1;
    std::atomic<int> stop{0};
    std::thread audio([&stop] {
        int16_t l = 0, r = 0;
        while (stop.load() == 0)
            for (int i = 0; i < 1024; i++)
                mixer_mix_frame(&l, &r);
    });
    // Add and purge until the audio thread has mixed plenty of it, however
    // the two threads are scheduled.
    for (int i = 0; i < 3000 || tracked_source::samples.load() < 20000; i++) {
        mixer_add_source(std::make_unique<tracked_source>(1 + i % 50));
        if (i % 7 == 0) mixer_purge();
    }
    while (tracked_source::deleted.load() < tracked_source::created.load())
        mixer_purge();
    stop = 1;
    audio.join();
    EXPECT_EQ(tracked_source::deleted.load(), tracked_source::created.load());
    EXPECT_EQ(tracked_source::deleted_early.load(), 0);
    EXPECT_EQ(tracked_source::deleted_while_mixing.load(), 0);
}
