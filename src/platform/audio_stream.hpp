#pragma once

#include <SDL.h>

#include <memory>

namespace platform {

// An audio stream bound to the default playback device. SDL2 has no such
// thing, and some of its drivers ("dummy", "disk") open only one device at a
// time, so every open stream plays on one shared SDL2 device: opened with the
// first stream, closed with the last, its callback mixes every unpaused
// stream, each converted from its own rate, format and channels to the
// device's by an SDL2 audio stream. Each stream is paused and resumed on its
// own and is opened paused.
//
// Lock order, outermost first: the open and close calls' own lock (main
// thread); the device's mixing lock, held by the device callback for a whole
// mix and by open and close to add or drop a stream; whatever a stream's
// callback takes (the game audio engine's mutex); a stream's queue lock, which
// nothing is taken under. Pausing and resuming take no lock, and putting and
// reading the queued amount take only the queue lock, so they may be called
// holding any lock a callback takes. Opening and closing may not: they wait
// for a running mix.
struct AudioStream;

struct AudioStreamCloser {
    void operator()(AudioStream* stream) const;
};

// Closing a stream discards what it still holds queued; the others play on.
using AudioStreamPtr = std::unique_ptr<AudioStream, AudioStreamCloser>;

// Called on SDL's audio thread, while the device mixes, when the stream holds
// less than the device needs: `total` bytes of the stream's format cover the
// device's request, of which `additional` are not queued yet. The callee
// answers with put_audio_stream_data.
using AudioStreamCallback = void (*)(void* user, AudioStream* stream, int additional, int total);

// Opens a paused stream fed in the given format, starting SDL's audio
// subsystem first when it is not. With a callback, the device pulls data
// through it; without, data is pushed with put_audio_stream_data. Null on
// failure, with SDL's error text set.
AudioStreamPtr open_audio_device_stream(int rate, SDL_AudioFormat format, int channels,
                                        AudioStreamCallback callback, void* user);

// Queues whole sample frames on the stream, paused or not, from any thread.
// False with SDL's error text set when refused.
bool put_audio_stream_data(AudioStream* stream, const void* data, int bytes);

// Stops or restarts the device taking data from this stream alone. False with
// SDL's error text set for no stream.
bool pause_audio_stream_device(AudioStream* stream);
bool resume_audio_stream_device(AudioStream* stream);
bool audio_stream_device_paused(const AudioStream* stream);

// Bytes put and not yet taken by the device, in the stream's own format: a
// paused stream's amount stays where it is.
int audio_stream_queued(const AudioStream* stream);
// Sample frames per second the stream is fed at.
int audio_stream_rate(const AudioStream* stream);
// The SDL2 device the stream plays on, shared by every open stream; 0 for none.
SDL_AudioDeviceID audio_stream_device(const AudioStream* stream);

}  // namespace platform
