#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

namespace platform {

struct AudioStream;

// Called on SDL's audio thread whenever the device wants `additional` more
// bytes (of `total` it is about to play); the callee answers with
// put_audio_stream_data.
using AudioStreamCallback = void (*)(void* user, AudioStream* stream, int additional, int total);

// SDL2 has no audio streams bound to devices; this record stands in for one.
// A callback stream is a device opened with SDL's callback, whose buffer the
// put calls fill; a push-fed stream is a device of its own fed through SDL's
// queue. Both are opened paused.
struct AudioStream {
    AudioStream() = default;
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;
    // Closing the device waits for a running callback and stops it for good.
    ~AudioStream() {
        if (device != 0) SDL_CloseAudioDevice(device);
    }

    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec spec{};
    AudioStreamCallback callback = nullptr;
    void* user = nullptr;
    // The device buffer being filled while the callback runs (callback streams
    // only); outside a callback there is none and a put fails.
    std::uint8_t* target = nullptr;
    int target_size = 0;
    int filled = 0;
};

using AudioStreamPtr = std::unique_ptr<AudioStream>;

// Opens the default playback device for the given format (SDL converts to what
// the device wants), starting SDL's audio subsystem first when it is not. With a callback, the device pulls
// data through it; without, data is pushed with put_audio_stream_data. Null on failure, with SDL's error text
// set.
AudioStreamPtr open_audio_device_stream(int rate, SDL_AudioFormat format, int channels,
                                        AudioStreamCallback callback, void* user);

// Hands bytes to the stream: into the device buffer inside a callback, or onto
// the device's queue. False with SDL's error text set when refused.
bool put_audio_stream_data(AudioStream* stream, const void* data, int bytes);

// Pauses or resumes the stream's device; SDL2 reports no result for these, so
// success is read back from the device's status.
bool pause_audio_stream_device(AudioStream* stream);
bool resume_audio_stream_device(AudioStream* stream);

// Bytes pushed and not yet played (push-fed streams).
int audio_stream_queued(const AudioStream* stream);
// Sample frames per second the stream is fed at.
int audio_stream_rate(const AudioStream* stream);

}  // namespace platform
