/*
 * Tests vond_ogg_decode_from_file_to_memory and the pcm_fade helpers. A suite-wide setup builds
 * real Ogg files once with the support helpers (a sine, an empty stream, a truncated file and a
 * corrupted file) plus two files that are not Ogg. Each case checks channels, rate, byte size,
 * result code and log line. A failed decode must leave the output empty even if it held a size
 * before. Fades are checked sample by sample against a linear ramp.
 */
#include "sound/ogg_decoder.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "sound/pcm_fade.h"
#include "tests/sound/sound_test_support.h"

namespace {

// This is the byte limit for ordinary cases; 1764000 equals 44100 × 2 × 20, well above the size of
// every file decoded here.
const int32_t pack_limit = 1764000;

class ogg_decoder : public ::testing::Test {
  protected:
    // Runs once for the whole suite, so the files exist before any test and are shared by all of
    // them.
    static void SetUpTestSuite() {
        dir = sound_test::root() + "/decoder";
        ASSERT_TRUE(sound_test::make_ogg(dir + "/mono.ogg", 0.5, 1, 44100));
        ASSERT_TRUE(sound_test::make_ogg(dir + "/stereo.ogg", 1, 2, 44100));
        ASSERT_TRUE(sound_test::make_ogg(dir + "/low.ogg", 0.5, 1, 22050));
        ASSERT_TRUE(sound_test::make_empty_ogg(dir + "/empty.ogg", 1));
        ASSERT_TRUE(sound_test::make_ogg(dir + "/truncated.ogg", 3, 2, 44100));
        auto size = static_cast<long>(std::filesystem::file_size(dir + "/truncated.ogg"));
        // Keeping only the first half makes the stream stop partway through.
        ASSERT_TRUE(sound_test::truncate_file(dir + "/truncated.ogg", size / 2));
        ASSERT_TRUE(sound_test::make_ogg(dir + "/corrupt.ogg", 3, 2, 44100));
        size = static_cast<long>(std::filesystem::file_size(dir + "/corrupt.ogg"));
        // Flips 300 bytes starting at the middle, so the damage lies past the start of the file.
        ASSERT_TRUE(sound_test::corrupt_file(dir + "/corrupt.ogg", size / 2, size / 2 + 300));
        sound_test::write_text_file(dir + "/text.ogg", "this is not an ogg file\n");
        // Starts with the Ogg capture pattern "OggS" followed by filler, so a check of the first
        // four bytes alone would accept it; the decoder must still refuse it.
        sound_test::write_text_file(dir + "/fake.ogg", std::string("OggS") + std::string(500, 'x'));
    }
    static std::string dir;
};

std::string ogg_decoder::dir;

} // namespace

TEST_F(ogg_decoder, decodes_whole_files) {
    const struct {
        const char *file;
        int channels, rate;
        // Size is in bytes, computed as frames × channels × 2; for example, 0.5 s of mono at 44100
        // Hz is 22050 frames, or 44100 bytes.
        int32_t size;
    } cases[] = {
        {"mono.ogg", 1, 44100, 22050 * 2},
        {"stereo.ogg", 2, 44100, 44100 * 4},
        {"low.ogg", 1, 22050, 11025 * 2},
    };
    for (const auto &c : cases) {
        vond_ogg_pcm pcm;
        ASSERT_EQ(
            vond_ogg_decode_from_file_to_memory((dir + "/" + c.file).c_str(), pack_limit, &pcm),
            vond_ogg_ok)
            << c.file;
        EXPECT_EQ(pcm.channels, c.channels) << c.file;
        EXPECT_EQ(pcm.rate, c.rate) << c.file;
        ASSERT_EQ(pcm.size, c.size) << c.file;
        // A sine at -3 dB: peaks near 23197, nowhere near clipping.
        int peak = 0;
        // Dividing size by 2 gives the number of int16 samples.
        for (int32_t i = 0; i < pcm.size / 2; i++)
            peak = std::max(peak, std::abs(int(pcm.data[i])));
        EXPECT_GT(peak, 20000) << c.file;
        EXPECT_LT(peak, 26000) << c.file;
    }
}

TEST_F(ogg_decoder, an_empty_stream_decodes_to_nothing) {
    vond_ogg_pcm pcm;
    ASSERT_EQ(vond_ogg_decode_from_file_to_memory((dir + "/empty.ogg").c_str(), pack_limit, &pcm),
              vond_ogg_ok);
    EXPECT_EQ(pcm.size, 0);
    // Data stays null for an empty stream, and both fades must accept that.
    EXPECT_EQ(pcm.data, nullptr);
    pcm_fade_in(&pcm, 5); // nothing to fade, nothing to touch
    pcm_fade_out(&pcm, 5);
}

TEST_F(ogg_decoder, bad_files_are_refused_with_a_log_line) {
    const struct {
        std::string file;
        int32_t limit;
        int result;
        const char *log;
    } cases[] = {
        {"missing.ogg", pack_limit, vond_ogg_cannot_open, "unable to open file"},
        {"text.ogg", pack_limit, vond_ogg_unusable, "not an Ogg bitstream?"},
        {"fake.ogg", pack_limit, vond_ogg_unusable, "not an Ogg bitstream?"},
        {"truncated.ogg", pack_limit, vond_ogg_unusable, "truncated or damaged"},
        {"corrupt.ogg", pack_limit, vond_ogg_unusable, "truncated or damaged"},
        {"mono.ogg", 44099, vond_ogg_too_large, "file is too large for constraint"},
        {"mono.ogg", 1023, vond_ogg_too_large, "max size smaller than 1024 bytes"},
    };
    // Discards earlier log text so each case searches only its own lines.
    sound_test::new_log_text();
    for (const auto &c : cases) {
        vond_ogg_pcm pcm;
        // A nonzero starting size shows that a failed decode resets it to 0 rather than leaving it
        // as it was.
        pcm.size = 77;
        // mono.ogg needs 44100 bytes, so a limit of 44099 is one byte short; a limit of 1023 is
        // refused for being below 1024 before the file size matters.
        EXPECT_EQ(vond_ogg_decode_from_file_to_memory((dir + "/" + c.file).c_str(), c.limit, &pcm),
                  c.result)
            << c.file;
        EXPECT_EQ(pcm.data, nullptr) << c.file;
        EXPECT_EQ(pcm.size, 0) << c.file;
        EXPECT_NE(sound_test::new_log_text().find(c.log), std::string::npos) << c.file;
    }
}

TEST(pcm_fade, fades_the_first_and_last_5_ms) {
    const struct {
        int channels;
        int32_t frames;
        // As the cases show, n equals rate × channels × ms / 1000 truncated: 441 for stereo and
        // 220 for mono, since 220.5 rounds down.
        int n; // samples faded at each end
    } cases[] = {{2, 44100, 441}, {1, 44100, 220}};
    for (const auto &c : cases) {
        const int32_t samples = c.frames * c.channels;
        vond_ogg_pcm pcm;
        pcm.data.reset(new int16_t[samples]);
        std::fill(pcm.data.get(), pcm.data.get() + samples, int16_t(-30000));
        pcm.size = samples * 2;
        pcm.rate = 44100;
        pcm.channels = c.channels;
        pcm_fade_in(&pcm, 5);
        pcm_fade_out(&pcm, 5);
        const int16_t *s = pcm.data.get();
        for (int i = 0; i < c.n; i++) {
            // Sample i of the ramp is full value × i / n with integer division, so sample 0 is
            // silent; in the stereo case, sample 220 gives -30000 × 220 / 441 = -14965. The
            // fade-out mirrors this from the end.
            ASSERT_EQ(s[i], -30000 * i / c.n) << i;
            ASSERT_EQ(s[samples - 1 - i], -30000 * i / c.n) << i;
        }
        // Everything between the two ramps must remain untouched.
        for (int32_t i = c.n; i < samples - c.n; i++)
            ASSERT_EQ(s[i], -30000) << i;
    }
}

TEST(pcm_fade, a_sound_shorter_than_the_fade_is_left_alone) {
    vond_ogg_pcm pcm;
    pcm.data.reset(new int16_t[400]);
    std::fill(pcm.data.get(), pcm.data.get() + 400, int16_t(1000));
    pcm.size = 800;
    pcm.rate = 44100;
    // 400 samples at each end are fewer than the 441 the fade would cover, so neither fade writes
    // anything.
    pcm.channels = 2; // 200 frames, a fade of 441 samples
    pcm_fade_in(&pcm, 5);
    pcm_fade_out(&pcm, 5);
    for (int i = 0; i < 400; i++)
        ASSERT_EQ(pcm.data[i], 1000);
}
