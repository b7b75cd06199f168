#include "sound/soundpack.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "runtime/config_directory.h"
#include "sound/audio_flags.h"
#include "sound/mixer.h"
#include "sound/soft_limiter.h"
#include "sound/sound_cache.h"
#include "sound/sound_switch.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/hang_guard.h"

// The sound cache lives for the whole process, so every test uses names of
// its own.
namespace {

std::string custom_file(const std::string &name) {
    return sound_test::config_dir() + "/soundpack/custom/" + name + ".ogg";
}
std::string startup_file(const std::string &name) {
    return sound_test::startup_dir() + "/soundpack/" + name + ".ogg";
}
std::string download_file(const std::string &name) {
    return sound_test::config_dir() + "/soundpack/" + name + ".ogg";
}

// Bytes of a mono 44.1 kHz sound of the given length.
int32_t mono_bytes(double seconds) {
    return static_cast<int32_t>(seconds * 44100) * 2;
}

// Audio counts as on (without a stream), so played sources stay on the mixer
// until this test mixes them.
class soundpack : public ::testing::Test {
  protected:
    void SetUp() override {
        vond_sound_set_switched_on(1);
        audio_enabled = 1;
        sound_test::new_log_text();
    }
    void TearDown() override {
        audio_enabled = 0;
        mixer_purge();
        vond_sound_set_switched_on(1);
    }
    static void mix(int frames, int16_t *left = nullptr) {
        int16_t l = 0, r = 0;
        for (int i = 0; i < frames; i++) {
            mixer_mix_frame(&l, &r);
            if (left != nullptr) left[i] = l;
        }
    }
};

} // namespace

TEST_F(soundpack, custom_then_startup_then_downloaded) {
    ASSERT_TRUE(sound_test::make_ogg(custom_file("ord_a"), 0.1, 1, 44100));
    ASSERT_TRUE(sound_test::make_ogg(startup_file("ord_a"), 0.2, 1, 44100));
    ASSERT_TRUE(sound_test::make_ogg(download_file("ord_a"), 0.3, 1, 44100));
    ASSERT_TRUE(sound_test::make_ogg(startup_file("ord_b"), 0.2, 1, 44100));
    ASSERT_TRUE(sound_test::make_ogg(download_file("ord_b"), 0.3, 1, 44100));
    ASSERT_TRUE(sound_test::make_ogg(download_file("ord_c"), 0.3, 1, 44100));
    // With a folder part: the custom folder drops it, the packs keep it.
    ASSERT_TRUE(sound_test::make_ogg(custom_file("ord_d"), 0.1, 1, 44100));
    ASSERT_TRUE(sound_test::make_ogg(startup_file("grp/ord_e"), 0.2, 1, 44100));

    const struct {
        const char *name;
        int32_t size;
        int status;
    } cases[] = {
        {"ord_a", mono_bytes(0.1), vond_sound_loaded_custom},
        {"ord_b", mono_bytes(0.2), vond_sound_loaded},
        {"ord_c", mono_bytes(0.3), vond_sound_loaded},
        {"grp/ord_d", mono_bytes(0.1), vond_sound_loaded_custom},
        {"grp/ord_e", mono_bytes(0.2), vond_sound_loaded},
    };
    for (const auto &c : cases) {
        vond_soundpack_sound *sound = vond_soundpack::get_sound_data(c.name);
        ASSERT_NE(sound, nullptr) << c.name;
        EXPECT_EQ(sound->size, c.size) << c.name;
        EXPECT_EQ(sound->status, c.status) << c.name;
        EXPECT_EQ(sound->channels, 1) << c.name;
        EXPECT_EQ(vond_soundpack::get_sound_data(c.name), sound) << "cached " << c.name;
    }
}

TEST_F(soundpack, a_missing_sound_is_looked_up_again_on_the_next_tag) {
    // Names that resolve to no file leave nothing behind, however many a
    // server makes up.
    int cached = vond_soundpack::cached_sound_count();
    for (int i = 0; i < 2000; i++)
        EXPECT_EQ(vond_soundpack::get_sound_data(("made_up_" + std::to_string(i)).c_str()),
                  nullptr);
    EXPECT_EQ(vond_soundpack::get_sound_data("later"), nullptr);
    EXPECT_EQ(vond_soundpack::cached_sound_count(), cached);
    EXPECT_NE(sound_test::new_log_text().find("file 'soundpack/later.ogg' not found."),
              std::string::npos);
    ASSERT_TRUE(sound_test::make_ogg(download_file("later"), 0.1, 1, 44100));
    vond_soundpack_sound *later = vond_soundpack::get_sound_data("later");
    EXPECT_NE(later, nullptr);
    EXPECT_EQ(vond_soundpack::get_sound_data("later"), later);
    EXPECT_EQ(vond_soundpack::cached_sound_count(), cached + 1);
}

// Names from the server never reach a file outside the sound-pack folders.
TEST_F(soundpack, names_that_leave_the_pack_are_refused) {
    ASSERT_TRUE(sound_test::make_ogg(sound_test::config_dir() + "/escape.ogg", 0.1, 1, 44100));
    ASSERT_TRUE(sound_test::make_ogg(sound_test::root() + "/escape.ogg", 0.1, 1, 44100));
    ASSERT_TRUE(sound_test::make_ogg(download_file("inside"), 0.1, 1, 44100));
    const std::string absolute = sound_test::root() + "/escape";
    const std::string names[] = {
        "../escape", "x/../../escape", "../../../escape", absolute,  "inside/..", "..",
        ".",         "a//inside",      "inside/",         "/inside", "",
    };
    for (const std::string &name : names) {
        EXPECT_EQ(vond_soundpack::get_sound_data(name.c_str()), nullptr) << name;
        vond_soundpack::parse_audio_tag(name.c_str());
        EXPECT_NE(sound_test::new_log_text().find("no sound available for"), std::string::npos)
            << name;
    }
    // The longest name whose key ("soundpack/" + name + ".ogg") still fits
    // 999 characters, and one more, which would lose its ".ogg".
    std::string longest;
    while (longest.size() + 100 < 985)
        longest += std::string(99, 'k') + "/";
    longest += std::string(985 - longest.size(), 'k');
    ASSERT_TRUE(sound_test::make_ogg(download_file(longest), 0.1, 1, 44100));
    ASSERT_TRUE(sound_test::make_ogg(download_file(longest + "k"), 0.1, 1, 44100));
    EXPECT_NE(vond_soundpack::get_sound_data(longest.c_str()), nullptr);
    EXPECT_EQ(vond_soundpack::get_sound_data((longest + "k").c_str()), nullptr);
    EXPECT_NE(vond_soundpack::get_sound_data("inside"), nullptr);
}

// An unusable file is marked once and not opened again during the run; a
// broken custom file falls back to the packs.
TEST_F(soundpack, unusable_files) {
    ASSERT_TRUE(sound_test::make_ogg(download_file("slow_rate"), 0.1, 1, 22050));
    EXPECT_EQ(vond_soundpack::get_sound_data("slow_rate"), nullptr);
    EXPECT_NE(sound_test::new_log_text().find("had unusable sample rate 22050"), std::string::npos);
    ASSERT_TRUE(sound_test::make_ogg(download_file("slow_rate"), 0.1, 1, 44100));
    EXPECT_EQ(vond_soundpack::get_sound_data("slow_rate"), nullptr);
    EXPECT_EQ(sound_test::new_log_text().find("load_from_file"), std::string::npos);

    ASSERT_TRUE(sound_test::make_ogg(download_file("surround"), 0.1, 3, 44100));
    EXPECT_EQ(vond_soundpack::get_sound_data("surround"), nullptr);
    EXPECT_NE(sound_test::new_log_text().find("had unusable channel count 3"), std::string::npos);

    ASSERT_TRUE(sound_test::make_ogg(download_file("cut_short"), 3, 1, 44100));
    sound_test::truncate_file(
        download_file("cut_short"),
        static_cast<long>(std::filesystem::file_size(download_file("cut_short")) / 2));
    EXPECT_EQ(vond_soundpack::get_sound_data("cut_short"), nullptr);
    EXPECT_NE(sound_test::new_log_text().find("bad file format for"), std::string::npos);

    ASSERT_TRUE(sound_test::make_ogg(download_file("too_long"), 20.1, 1, 44100));
    EXPECT_EQ(vond_soundpack::get_sound_data("too_long"), nullptr);
    EXPECT_NE(sound_test::new_log_text().find("exceeds available decode space"), std::string::npos);

    sound_test::write_text_file(custom_file("bad_custom"), "junk");
    ASSERT_TRUE(sound_test::make_ogg(download_file("bad_custom"), 0.2, 1, 44100));
    vond_soundpack_sound *sound = vond_soundpack::get_sound_data("bad_custom");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->status, vond_sound_loaded);
    EXPECT_EQ(sound->size, mono_bytes(0.2));
}

// The tag plays the first word's sound; the mixer then delivers the decoded
// (faded) samples themselves.
TEST_F(soundpack, the_tag_plays_the_decoded_samples) {
    ASSERT_TRUE(sound_test::make_ogg(download_file("tag_mono"), 0.1, 1, 44100));
    vond_soundpack::parse_audio_tag("tag_mono and more words\n");
    vond_soundpack_sound *sound = vond_soundpack::get_sound_data("tag_mono");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->playout_counter.get(), 1);
    EXPECT_EQ(sound->data[0], 0); // faded in

    const int frames = mono_bytes(0.1) / 2;
    std::vector<int16_t> left(frames + 1);
    mix(frames + 1, left.data());
    for (int i = 0; i < frames; i++)
        ASSERT_EQ(left[i], mixer_soft_limit(sound->data[i])) << i;
    EXPECT_EQ(left[frames], 0);
    mixer_purge();
    EXPECT_EQ(sound->playout_counter.get(), 0);
}

TEST_F(soundpack, at_most_three_playouts_of_one_sound) {
    ASSERT_TRUE(sound_test::make_ogg(download_file("tag_cap"), 0.1, 2, 44100));
    const int frames = mono_bytes(0.1) / 2;
    vond_soundpack::parse_audio_tag("tag_cap");
    mix(100);
    vond_soundpack::parse_audio_tag("tag_cap");
    vond_soundpack::parse_audio_tag("tag_cap");
    vond_soundpack_sound *sound = vond_soundpack::get_sound_data("tag_cap");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->playout_counter.get(), 3);
    sound_test::new_log_text();
    vond_soundpack::parse_audio_tag("tag_cap");
    EXPECT_EQ(sound->playout_counter.get(), 3);
    EXPECT_NE(sound_test::new_log_text().find("too many simultaneous playouts of "
                                              "'soundpack/tag_cap.ogg'"),
              std::string::npos);

    mix(frames - 100 + 1); // the first playout ends; the next tag purges it
    vond_soundpack::parse_audio_tag("tag_cap");
    EXPECT_EQ(sound->playout_counter.get(), 3);
}

TEST_F(soundpack, an_empty_sound_loads_and_plays_nothing) {
    ASSERT_TRUE(sound_test::make_empty_ogg(download_file("tag_empty"), 2));
    vond_soundpack::parse_audio_tag("tag_empty");
    vond_soundpack_sound *sound = vond_soundpack::get_sound_data("tag_empty");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->size, 0);
    int16_t l = 1, r = 1;
    mixer_mix_frame(&l, &r);
    EXPECT_EQ(l, 0);
    mixer_purge();
    EXPECT_EQ(sound->playout_counter.get(), 0);
}

TEST_F(soundpack, the_tag_is_ignored_while_sound_is_switched_off) {
    ASSERT_TRUE(sound_test::make_ogg(download_file("tag_off"), 0.1, 1, 44100));
    vond_sound_set_switched_on(0);
    vond_soundpack::parse_audio_tag("tag_off");
    vond_soundpack::parse_audio_tag("no_such_sound");
    EXPECT_EQ(sound_test::new_log_text(), "");
    vond_sound_set_switched_on(1);
    vond_soundpack_sound *sound = vond_soundpack::get_sound_data("tag_off");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->playout_counter.get(), 0);
}

// When HOME cannot hold the configuration directory, a relative one in the
// start-up directory is chosen and then entered; the downloaded sound pack
// must still be found there. Runs in a child process, as the choice is made
// once per process.
TEST_F(soundpack, a_relative_configuration_directory_is_found_after_entering_it) {
    sound_test::write_text_file(sound_test::root() + "/not_a_directory", "x");
    ASSERT_TRUE(sound_test::make_ogg(
        sound_test::startup_dir() + "/.Quellmoor/soundpack/relative_pack.ogg", 0.1, 1, 44100));
    EXPECT_EXIT(
        {
            setenv("HOME", (sound_test::root() + "/not_a_directory").c_str(), 1);
            int ok = vond_client_set_up_config_directory("Quellmoor") == 1 &&
                     strcmp(vond_client_get_config_directory(), ".Quellmoor") == 0 &&
                     vond_client_cd_to_config_directory() == 1 &&
                     vond_soundpack::get_sound_data("relative_pack") != nullptr;
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A sound file that is a FIFO or a device is passed over at once (the game
// would wait on it forever); a player's link to a real file still plays.
// In a child process, so that a wait fails the test instead of hanging it.
TEST_F(soundpack, only_regular_files_are_sounds) {
    std::filesystem::create_directories(sound_test::config_dir() + "/soundpack/custom");
    ASSERT_EQ(mkfifo(custom_file("odd_fifo").c_str(), 0600), 0);
    ASSERT_TRUE(sound_test::make_ogg(download_file("odd_fifo"), 0.2, 1, 44100));
    ASSERT_EQ(symlink("/dev/zero", download_file("odd_zero").c_str()), 0);
    ASSERT_TRUE(sound_test::make_ogg(sound_test::root() + "/mine.ogg", 0.1, 1, 44100));
    ASSERT_EQ(symlink((sound_test::root() + "/mine.ogg").c_str(), custom_file("odd_link").c_str()),
              0);
    int outcome = run_guarded([] {
        vond_soundpack_sound *fifo = vond_soundpack::get_sound_data("odd_fifo");
        vond_soundpack_sound *link = vond_soundpack::get_sound_data("odd_link");
        if (!fifo || fifo->status != vond_sound_loaded || fifo->size != mono_bytes(0.2)) return 1;
        if (vond_soundpack::get_sound_data("odd_zero") != nullptr) return 2;
        if (!link || link->status != vond_sound_loaded_custom || link->size != mono_bytes(0.1))
            return 3;
        return 0;
    });
    EXPECT_EQ(outcome, 0);
    std::string log = sound_test::new_log_text();
    EXPECT_NE(
        log.find("Refused to read file '" + custom_file("odd_fifo") + "' - not a regular file."),
        std::string::npos);
    EXPECT_NE(
        log.find("Refused to read file '" + download_file("odd_zero") + "' - not a regular file."),
        std::string::npos);
}
