// Shared pieces of the sound tests: one temporary root per test process
// (start-up directory, HOME with its configuration directory, debug log),
// Ogg files made with sox and oggenc, and a source that counts its lives.
#pragma once

#include <string>

#include "sound/mixer_source.h"

namespace sound_test {

// The per-process temporary root, its start-up directory (the process runs
// there) and the configuration directory under its HOME.
const std::string &root();
const std::string &startup_dir();
const std::string &config_dir();

// Writes a sine of the given length, channels and rate as Ogg Vorbis; 1 ok.
int make_ogg(const std::string &path, double seconds, int channels, int rate);
// An Ogg Vorbis file with no samples at all.
int make_empty_ogg(const std::string &path, int channels);
// Keeps the first bytes of a file; flips the bytes of [from, to).
int truncate_file(const std::string &path, long keep);
int corrupt_file(const std::string &path, long from, long to);
void write_text_file(const std::string &path, const std::string &text);

// Everything the debug log received since the last call.
std::string new_log_text();

} // namespace sound_test

// A source of a fixed number of frames of one value; counts live objects.
class counted_source : public mixer_source {
  public:
    counted_source(int frames, int16_t left, int16_t right);
    ~counted_source() override;
    int next_sample(int16_t *left, int16_t *right) override;

    static int alive;
    int remaining;
    int16_t left_value;
    int16_t right_value;
};
