// Audio output: one PortAudio output stream (default device, stereo 16-bit,
// 44100 Hz, 1024 frames per buffer) whose callback pulls frames from the
// mixer. All functions except audio_output_callback run on the GUI thread.
#pragma once

#include <cstdint>

// 1 when output started; 0 (logged) when it was already on or could not start.
int start_audio();
// Stops and closes the stream, if any, and releases PortAudio; leaves the
// enabled flag alone (the exit path calls it).
void release_audio();
// Switches output off: enabled 0, release_audio, delete every source.
void stop_audio();
// Logs a PortAudio failure of function_name and releases PortAudio.
void report_audio_error(const char *function_name, const char *text, int code);
// The body of the stream's callback: fills frames interleaved stereo frames
// from the mixer and clears the pending flag. 0 = continue, 1 = complete.
int audio_output_callback(int16_t *output, unsigned long frames);
// 1 while a stream is open.
int audio_stream_open();
