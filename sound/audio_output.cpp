/*
 * Runs one PortAudio output stream whose callback fills each buffer from the mixer. start_audio
 * refuses while a start is pending or output is on, purges the mixer, sets the enabled flag and
 * calls start_audio_internal, which initialises PortAudio, then opens and starts the stream. Any
 * failure there goes through fail_start, which reports (terminating PortAudio) and clears both
 * flags. stop_audio clears enabled, then release_audio stops and closes the stream before the
 * purge deletes every source. The callback clears the pending flag when it runs and ends the
 * stream once it reads enabled as 0.
 */
#include "sound/audio_output.h"

#include <portaudio.h>

#include "runtime/debug_log.h"
#include "sound/audio_flags.h"
#include "sound/mixer.h"

namespace {

// Set only once Pa_OpenStream has succeeded; release_audio and audio_stream_open read it.
PaStream *audio_stream = nullptr;
// Set after a successful Pa_Initialize, cleared by the one matching
// Pa_Terminate, so initialise and terminate always come in pairs.
int portaudio_initialised = 0;

void terminate_portaudio() {
    if (portaudio_initialised) {
        Pa_Terminate();
        portaudio_initialised = 0;
    }
}

// The buffer is interleaved int16 stereo because the stream was opened with 2 channels of paInt16;
// a 1 from the body becomes paComplete, which ends the stream.
int portaudio_callback(const void *, void *output, unsigned long frames,
                       const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *) {
    return audio_output_callback(static_cast<int16_t *>(output), frames) == 0 ? paContinue
                                                                              : paComplete;
}

// A failed start: report, then leave everything off.
int fail_start(const char *text, int code) {
    // report_audio_error terminates PortAudio when it was initialised, and terminating closes an
    // opened stream, so the pointer is only dropped here.
    report_audio_error("start_audio_internal", text, code);
    audio_stream = nullptr;
    // Undoes the enabled flag start_audio set before calling in, so a later start_audio is not
    // refused as already enabled.
    audio_enabled = 0;
    audio_pending = 0;
    return 0;
}

int start_audio_internal() {
    PaError err = Pa_Initialize();
    if (err != paNoError) return fail_start("unable to initialize", err);
    portaudio_initialised = 1;

    PaStreamParameters parameters;
    parameters.device = Pa_GetDefaultOutputDevice();
    if (parameters.device == paNoDevice) return fail_start("no device available", 0);
    const PaDeviceInfo *info = Pa_GetDeviceInfo(parameters.device);
    if (info == nullptr) return fail_start("bad device index", 0);
    parameters.channelCount = 2;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = info->defaultLowOutputLatency;
    parameters.hostApiSpecificStreamInfo = nullptr;

    if (debug_log_level > 1) {
        vond_client_debug_printf("Requested output latency = %.4f seconds.\n",
                                 parameters.suggestedLatency);
        // 1024 matches the frames per buffer passed to Pa_OpenStream below.
        vond_client_debug_printf("%d frames per buffer.\n.", 1024);
    }

    PaStream *stream = nullptr;
    // 44100 Hz, 1024 frames per buffer, with PortAudio's clipping and dithering switched off.
    err = Pa_OpenStream(&stream, nullptr, &parameters, 44100.0, 1024, paClipOff | paDitherOff,
                        portaudio_callback, nullptr);
    if (err != paNoError) return fail_start("unable to open stream", err);
    // Stored before starting, so a failed start has a pointer to clear and release_audio finds a
    // started stream.
    audio_stream = stream;

    // Pending before the start, so a callback that runs at once clears it.
    audio_pending = 1;
    err = Pa_StartStream(stream);
    if (err != paNoError) return fail_start("unable to start stream", err); // terminating closes it
    return 1;
}

} // namespace

int start_audio() {
    // Pending means a stream was started but its callback has not run yet; refusing keeps a second
    // stream from being opened.
    if (audio_pending.load() == 1) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in start_audio(), startup already in progress.\n");
        return 0;
    }
    if (audio_enabled.load() == 1) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in start_audio(), audio already enabled.\n");
        return 0;
    }
    // Enabled is still not 1 here, so the purge deletes any leftover active and finished sources
    // before mixing begins.
    mixer_purge();
    // Set before the stream exists, so the first callback already reads 1 and asks to continue.
    audio_enabled = 1;
    return start_audio_internal();
}

void release_audio() {
    if (audio_stream == nullptr) return;
    PaStream *stream = audio_stream;
    // Whatever happens below the stream is gone afterwards: a failure ends in
    // report_audio_error, whose terminate closes every stream.
    audio_stream = nullptr;
    // Stopping before closing makes sure the callback has finished before Pa_CloseStream runs.
    PaError err = Pa_StopStream(stream);
    if (err != paNoError) {
        report_audio_error("release_audio", "unable to stop stream", err);
    } else {
        err = Pa_CloseStream(stream);
        if (err != paNoError)
            report_audio_error("release_audio", "unable to close stream", err);
        else
            terminate_portaudio();
    }
    // No callback runs any more, so a start that never saw one is not pending.
    audio_pending = 0;
}

void stop_audio() {
    if (audio_enabled.load() == 0) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in stop_audio(), audio not enabled.\n");
        return;
    }
    // Cleared first, so mixer_purge below deletes the active sources as well.
    audio_enabled = 0;
    release_audio();
    // Runs after release_audio, so the callback is no longer mixing when the active list is
    // emptied.
    mixer_purge();
}

void report_audio_error(const char *function_name, const char *text, int code) {
    if (debug_log_level > 1) {
        // A code of 0 marks a failure that has no PortAudio error, such as no device;
        // Pa_GetErrorText is only asked for a real code.
        if (code != 0)
            vond_client_debug_printf("Error in %s(), '%s' - err code %d '%s'.\n", function_name,
                                     text, code, Pa_GetErrorText(code));
        else
            vond_client_debug_printf("Error in %s() - %s.\n", function_name, text);
    }
    terminate_portaudio();
}

int audio_output_callback(int16_t *output, unsigned long frames) {
    // Each frame is two int16 values, left then right, so frame i fills output[2i] and
    // output[2i+1]; 1024 frames fill 2048 values.
    for (unsigned long i = 0; i < frames; i++)
        mixer_mix_frame(&output[2 * i], &output[2 * i + 1]);
    // Written on every run; only the first run after a start changes it.
    audio_pending = 0;
    // Read after mixing: once stop_audio has cleared enabled, this buffer is the last one the
    // callback asks for.
    return audio_enabled.load() == 1 ? 0 : 1;
}

int audio_stream_open() {
    return audio_stream != nullptr ? 1 : 0;
}
