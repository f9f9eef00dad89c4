#include "platform/audio_stream.hpp"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// SDL2's device callback: lends the device buffer to the stream's callback for
// the duration of the call and silences whatever it left unfilled.
void device_callback(void* user, Uint8* buffer, int length) {
    auto* stream = static_cast<AudioStream*>(user);
    stream->target = buffer;
    stream->target_size = length;
    stream->filled = 0;
    stream->callback(stream->user, stream, length, length);
    if (stream->filled < length) {
        std::memset(buffer + stream->filled, 0, static_cast<std::size_t>(length - stream->filled));
    }
    stream->target = nullptr;
    stream->target_size = 0;
}

bool set_device_paused(AudioStream* stream, bool paused, const char* failure) {
    if (stream == nullptr || stream->device == 0) {
        SDL_SetError("Invalid audio device");
        return false;
    }
    SDL_PauseAudioDevice(stream->device, paused ? 1 : 0);
    if (SDL_GetAudioDeviceStatus(stream->device) != (paused ? SDL_AUDIO_PAUSED : SDL_AUDIO_PLAYING)) {
        SDL_SetError("%s", failure);
        return false;
    }
    return true;
}

}  // namespace

AudioStreamPtr open_audio_device_stream(int rate, SDL_AudioFormat format, int channels,
                                        AudioStreamCallback callback, void* user) {
    // The audio subsystem is started by the first stream that needs it and
    // left running for the ones after.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    auto stream = std::make_unique<AudioStream>();
    stream->callback = callback;
    stream->user = user;
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = format;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = 1024;
    if (callback != nullptr) {
        wanted.callback = device_callback;
        wanted.userdata = stream.get();
    }
    // No allowed changes: SDL converts from this format to the device's own.
    stream->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &stream->spec, 0);
    if (stream->device == 0) return nullptr;
    return stream;
}

bool put_audio_stream_data(AudioStream* stream, const void* data, int bytes) {
    if (stream == nullptr || bytes < 0) {
        SDL_SetError("Invalid audio stream data");
        return false;
    }
    if (stream->callback == nullptr)
        return SDL_QueueAudio(stream->device, data, static_cast<Uint32>(bytes)) == 0;
    if (stream->target == nullptr) {
        SDL_SetError("Audio stream is not being drained");
        return false;
    }
    // SDL2 asks for whole sample frames, so a put that runs past the request
    // can only be the tail of a caller's rounding; that tail is not played.
    const int count = std::min(bytes, stream->target_size - stream->filled);
    std::memcpy(stream->target + stream->filled, data, static_cast<std::size_t>(count));
    stream->filled += count;
    return true;
}

bool pause_audio_stream_device(AudioStream* stream) {
    return set_device_paused(stream, true, "Audio device could not be paused");
}

bool resume_audio_stream_device(AudioStream* stream) {
    return set_device_paused(stream, false, "Audio device could not be resumed");
}

int audio_stream_queued(const AudioStream* stream) {
    if (stream == nullptr || stream->device == 0 || stream->callback != nullptr) return 0;
    return static_cast<int>(SDL_GetQueuedAudioSize(stream->device));
}

int audio_stream_rate(const AudioStream* stream) {
    return stream == nullptr ? 0 : stream->spec.freq;
}

}  // namespace platform
