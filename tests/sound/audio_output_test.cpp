#include "sound/audio_output.h"

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "sound/audio_flags.h"
#include "sound/mixer.h"
#include "sound/sound_switch.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/poll_until.h"

namespace {

// ALSA reads the configuration named here when PortAudio starts: a null
// device as the default output, or a default that names no card at all.
void use_alsa_config(const char *name, const char *text) {
    std::string path = sound_test::root() + "/" + name;
    sound_test::write_text_file(path, text);
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

void use_null_device() {
    use_alsa_config("alsa_null.conf", "pcm.!default { type null }\n");
}
void use_no_device() {
    use_alsa_config("alsa_none.conf", "pcm.!default { type hw card 99 }\n");
}

class audio_output : public ::testing::Test {
  protected:
    void SetUp() override {
        audio_enabled = 0;
        audio_pending = 0;
        sound_test::new_log_text();
    }
    void TearDown() override {
        if (audio_enabled.load() == 1) stop_audio();
        release_audio();
        mixer_purge();
        vond_sound_set_switched_on(1);
    }
};

} // namespace

// A real stream on ALSA's null device: it opens, pulls the mix, refuses a
// second start, stops and starts again.
TEST_F(audio_output, runs_a_real_stream_on_the_null_device) {
    use_null_device();
    ASSERT_EQ(start_audio(), 1) << sound_test::new_log_text();
    EXPECT_EQ(audio_stream_open(), 1);
    EXPECT_NE(sound_test::new_log_text().find("1024 frames per buffer."), std::string::npos);

    mixer_add_source(std::make_unique<counted_source>(44100, 1000, -1000));
    ASSERT_TRUE(poll_until(
        [] {
            mixer_purge();
            return counted_source::alive == 0;
        },
        std::chrono::milliseconds(1)))
        << "the callback never finished the source";
    EXPECT_EQ(audio_pending.load(), 0);

    EXPECT_EQ(start_audio(), 0);
    EXPECT_NE(sound_test::new_log_text().find("Error in start_audio(), audio already enabled.\n"),
              std::string::npos);

    stop_audio();
    EXPECT_EQ(audio_enabled.load(), 0);
    EXPECT_EQ(audio_stream_open(), 0);
    stop_audio();
    EXPECT_NE(sound_test::new_log_text().find("Error in stop_audio(), audio not enabled.\n"),
              std::string::npos);

    // Started and stopped at once, before any callback could run: nothing
    // stays pending, and the next start works.
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(start_audio(), 1) << sound_test::new_log_text();
        stop_audio();
        EXPECT_EQ(audio_pending.load(), 0);
    }
    // The exit path: release without stop.
    ASSERT_EQ(start_audio(), 1);
    release_audio();
    EXPECT_EQ(audio_stream_open(), 0);
    EXPECT_EQ(audio_pending.load(), 0);
}

// Without any output device the start fails cleanly and can be retried; the
// client switches sound off and sound tags are then ignored.
TEST_F(audio_output, without_a_device_start_fails_and_sound_goes_off) {
    use_no_device();
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(start_audio(), 0);
        EXPECT_NE(sound_test::new_log_text().find(
                      "Error in start_audio_internal() - no device available.\n"),
                  std::string::npos);
        EXPECT_EQ(audio_enabled.load(), 0);
        EXPECT_EQ(audio_pending.load(), 0);
        EXPECT_EQ(audio_stream_open(), 0);
    }
    vond_sound_set_switched_on(0);
    EXPECT_EQ(vond_sound_is_switched_on(), 0);
    mixer_add_source(std::make_unique<counted_source>(10, 1, 1));
    EXPECT_EQ(counted_source::alive, 0);
    release_audio(); // the exit path with nothing open
}

TEST_F(audio_output, the_callback_mixes_interleaved_and_ends_when_disabled) {
    audio_enabled = 1;
    audio_pending = 1;
    mixer_add_source(std::make_unique<counted_source>(2, 300, -300));
    int16_t buffer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(audio_output_callback(buffer, 4), 0);
    const int16_t expected[8] = {300, -300, 300, -300, 0, 0, 0, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(buffer[i], expected[i]) << i;
    EXPECT_EQ(audio_pending.load(), 0);
    audio_enabled = 0;
    EXPECT_EQ(audio_output_callback(buffer, 4), 1);
}
