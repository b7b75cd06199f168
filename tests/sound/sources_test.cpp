/*
 * Each source is drained through next_sample and checked by its length, chosen samples or value
 * range. The drain helper also requires left and right to match, which fits the click, bump and
 * pcm mono sources; white noise has its own loop because its channels differ. The pcm test shares
 * one counter between two sources, which goes up as each is built and back to zero once both leave
 * scope.
 */
#include <vector>

#include <gtest/gtest.h>

#include "sound/bump_tone_source.h"
#include "sound/click_noise_source.h"
#include "sound/pcm_source.h"
#include "sound/white_noise_source.h"

namespace {

// The samples a source delivers with result 1, until it reports its end.
std::vector<int16_t> drain(mixer_source &source, int limit = 1000000) {
    std::vector<int16_t> out;
    int16_t l = 0, r = 0;
    // The limit keeps a source that never reports its end from looping forever; any result other
    // than 1 ends the drain.
    while (limit-- > 0 && source.next_sample(&l, &r) == 1) {
        EXPECT_EQ(l, r);
        out.push_back(l);
    }
    return out;
}

} // namespace

TEST(click_noise_source, fading_noise_burst_of_351_samples) {
    click_noise_source click;
    std::vector<int16_t> s = drain(click);
    ASSERT_EQ(s.size(), 351u);
    EXPECT_EQ(s[0], -813);
    EXPECT_EQ(s[1], -574);
    EXPECT_EQ(s[2], -898);
    long head = 0, tail = 0;
    for (int i = 0; i < 50; i++) {
        head += std::abs(s[i]);
        tail += std::abs(s[s.size() - 1 - i]);
    }
    // Summed magnitudes of the first 50 samples must exceed four times those of the last 50, so
    // the burst has to fade toward its end.
    EXPECT_GT(head, 4 * tail);

    click_noise_source again; // every click is the same
    EXPECT_EQ(drain(again), s);
}

TEST(bump_tone_source, triangle_of_660_samples) {
    bump_tone_source bump;
    std::vector<int16_t> s = drain(bump);
    ASSERT_EQ(s.size(), 660u);
    EXPECT_EQ(s[0], 74);
    EXPECT_EQ(s[110], 8214); // the peak, after which it turns
    EXPECT_EQ(s[111], 8140);
    int16_t lowest = 0, highest = 0;
    for (int16_t v : s) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(highest, 8214);
    EXPECT_EQ(lowest, -8214);
}

TEST(pcm_sources, play_whole_samples_only_and_count_themselves) {
    const int16_t samples[] = {100, -200, 300, -400};
    vond_playout_counter counter;
    {
        pcm_mono_source mono(samples, 5, &counter); // 2 whole samples and a stray byte
        EXPECT_EQ(counter.get(), 1);
        EXPECT_EQ(drain(mono), (std::vector<int16_t>{100, -200}));

        pcm_stereo_source stereo(samples, 7, &counter); // 1 whole frame
        EXPECT_EQ(counter.get(), 2);
        int16_t l = 0, r = 0;
        EXPECT_EQ(stereo.next_sample(&l, &r), 1);
        EXPECT_EQ(l, 100);
        EXPECT_EQ(r, -200);
        // With only one whole frame, the second call already reports the end with 0.
        EXPECT_EQ(stereo.next_sample(&l, &r), 0);
    }
    // Destroying both sources at the end of the scope takes the counter back down from 2.
    EXPECT_EQ(counter.get(), 0);

    pcm_mono_source empty(nullptr, 100, nullptr); // no data plays nothing
    EXPECT_TRUE(drain(empty).empty());
}

TEST(white_noise_source, length_and_range) {
    white_noise_source noise(10); // 441 samples, the last one not mixed
    int count = 0;
    int16_t l = 0, r = 0;
    int differ = 0;
    // Not drain, whose check of equal channels would fail on independent noise.
    while (noise.next_sample(&l, &r) == 1) {
        count++;
        ASSERT_GE(l, -2048);
        ASSERT_LE(l, 2047);
        ASSERT_GE(r, -2048);
        ASSERT_LE(r, 2047);
        differ += l != r;
    }
    EXPECT_EQ(count, 440);
    EXPECT_GT(differ, 400); // the channels are independent noise
}
