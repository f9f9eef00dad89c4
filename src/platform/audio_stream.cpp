#include "platform/audio_stream.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The shared device plays the game mixer's own format, so that the mixer's
// stream reaches it sample for sample; SDL2 converts to the hardware's.
constexpr int device_rate = 48000;
constexpr SDL_AudioFormat device_format = AUDIO_F32SYS;
constexpr int device_channels = 2;
constexpr int device_frame_bytes = 8;
constexpr int device_buffer_frames = 1024;
// A stream's queue goes to its converter in steps of at least this many
// frames: small enough that the queued amount falls as the device plays.
constexpr int feed_frames = 256;
// Room for a callback stream's puts, which then do not allocate on the audio
// thread.
constexpr std::size_t callback_queue_room = 64 * 1024;

struct ConverterDeleter {
    void operator()(SDL_AudioStream* converter) const { SDL_FreeAudioStream(converter); }
};

}  // namespace

namespace platform {

struct AudioStream {
    int rate = 0;
    int frame_bytes = 0;
    AudioStreamCallback callback = nullptr;
    void* user = nullptr;
    bool attached = false;  // on the device's list; open and close only
    std::atomic<bool> paused{true};

    // Bytes put and not yet handed to the converter, queue[head..], and what
    // the converter holds that the device has not taken, counted in bytes of
    // the stream's format: together, what is queued.
    mutable std::mutex queue_lock;
    std::vector<std::uint8_t> queue;
    std::size_t head = 0;
    int converted = 0;

    // Used by the mix alone while the stream is on the device's list.
    std::unique_ptr<SDL_AudioStream, ConverterDeleter> converter;
    bool unflushed = false;  // fed since the converter last gave up its tail
};

}  // namespace platform

namespace {

using platform::AudioStream;

struct SharedDevice {
    std::mutex open_lock;      // serialises opening and closing streams
    SDL_AudioDeviceID id = 0;  // under open_lock
    std::mutex mix_lock;
    std::vector<AudioStream*> streams;  // under mix_lock
    std::vector<float> part;            // one stream's share of a mix, under mix_lock
};

SharedDevice& shared_device() {
    static SharedDevice device;
    return device;
}

int unconverted_bytes(const AudioStream& stream) {
    std::lock_guard guard(stream.queue_lock);
    return static_cast<int>(stream.queue.size() - stream.head);
}

int queued_bytes(const AudioStream& stream) {
    std::lock_guard guard(stream.queue_lock);
    return static_cast<int>(stream.queue.size() - stream.head) + stream.converted;
}

// Bytes of the stream's format that convert to `bytes` of the device's.
int stream_bytes_for(const AudioStream& stream, int bytes) {
    const std::int64_t frames = (bytes + device_frame_bytes - 1) / device_frame_bytes;
    return static_cast<int>((frames * stream.rate + device_rate - 1) / device_rate * stream.frame_bytes);
}

// Hands at least `bytes` of the queue (all of it when less) to the converter.
// False when nothing was queued or the converter refused it.
bool feed_converter(AudioStream& stream, int bytes) {
    std::lock_guard guard(stream.queue_lock);
    const std::size_t queued = stream.queue.size() - stream.head;
    if (queued == 0) return false;
    const std::size_t step =
        std::min(queued, static_cast<std::size_t>(std::max(bytes, feed_frames * stream.frame_bytes)));
    if (SDL_AudioStreamPut(stream.converter.get(), stream.queue.data() + stream.head,
                           static_cast<int>(step)) != 0)
        return false;
    stream.head += step;
    stream.converted += static_cast<int>(step);
    if (stream.head == stream.queue.size()) {
        stream.queue.clear();
        stream.head = 0;
    }
    stream.unflushed = true;
    return true;
}

// Writes up to `bytes` of the stream in the device's format to `out`, asking a
// callback stream for more first; returns the bytes written.
int pull_stream(AudioStream& stream, float* out, int bytes) {
    SDL_AudioStream* converter = stream.converter.get();
    for (;;) {
        const int available = SDL_AudioStreamAvailable(converter);
        if (available >= bytes) break;
        const int needed = stream_bytes_for(stream, bytes - available);
        if (stream.callback != nullptr) {
            const int queued = unconverted_bytes(stream);
            if (queued < needed) stream.callback(stream.user, &stream, needed - queued, needed);
        }
        if (!feed_converter(stream, needed)) {
            if (!stream.unflushed) break;
            // The queue ran dry: the converter gives up what its resampler
            // held back, so that the stream's end is heard.
            SDL_AudioStreamFlush(converter);
            stream.unflushed = false;
        }
    }
    const int got = std::max(SDL_AudioStreamGet(converter, out, bytes), 0);
    const int held = stream_bytes_for(stream, SDL_AudioStreamAvailable(converter));
    std::lock_guard guard(stream.queue_lock);
    stream.converted = held;
    return got;
}

// SDL2's device callback: the sum of every unpaused stream, silence where
// none plays, clamped to full scale.
void mix_streams(void* user, Uint8* buffer, int length) {
    auto& device = *static_cast<SharedDevice*>(user);
    auto* out = reinterpret_cast<float*>(buffer);
    const std::size_t count = static_cast<std::size_t>(length) / sizeof(float);
    std::fill_n(out, count, 0.0f);
    std::lock_guard guard(device.mix_lock);
    float* part = device.part.data();
    for (std::size_t done = 0; done < count; done += device.part.size()) {
        const std::size_t piece = std::min(count - done, device.part.size());
        for (AudioStream* stream : device.streams) {
            if (stream->paused.load()) continue;
            const int got = pull_stream(*stream, part, static_cast<int>(piece * sizeof(float)));
            const std::size_t samples = static_cast<std::size_t>(got) / sizeof(float);
            for (std::size_t i = 0; i < samples; ++i) out[done + i] += part[i];
        }
    }
    for (std::size_t i = 0; i < count; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Opens the shared device unless it is open, with open_lock held. A device
// SDL closed behind our back (its audio subsystem was quit) is opened again.
bool open_shared_device(SharedDevice& device) {
    if (device.id != 0 && SDL_GetAudioDeviceStatus(device.id) != SDL_AUDIO_STOPPED) return true;
    SDL_AudioSpec wanted{};
    wanted.freq = device_rate;
    wanted.format = device_format;
    wanted.channels = device_channels;
    wanted.samples = device_buffer_frames;
    wanted.callback = mix_streams;
    wanted.userdata = &device;
    device.part.assign(static_cast<std::size_t>(device_buffer_frames * device_channels), 0.0f);
    // No allowed changes: SDL2 converts from this format to the hardware's.
    device.id = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device.id == 0) return false;
    SDL_PauseAudioDevice(device.id, 0);
    return true;
}

bool set_paused(AudioStream* stream, bool paused) {
    if (stream == nullptr) {
        SDL_SetError("Invalid audio stream");
        return false;
    }
    stream->paused.store(paused);
    return true;
}

}  // namespace

namespace platform {

void AudioStreamCloser::operator()(AudioStream* stream) const {
    const std::unique_ptr<AudioStream> owned(stream);
    if (!stream->attached) return;
    SharedDevice& device = shared_device();
    std::lock_guard open_guard(device.open_lock);
    bool last = false;
    {
        // Waits for a running mix; the stream is never mixed again.
        std::lock_guard mix_guard(device.mix_lock);
        std::erase(device.streams, stream);
        last = device.streams.empty();
    }
    if (last && device.id != 0) {
        SDL_CloseAudioDevice(device.id);
        device.id = 0;
    }
}

AudioStreamPtr open_audio_device_stream(int rate, SDL_AudioFormat format, int channels,
                                        AudioStreamCallback callback, void* user) {
    // The audio subsystem is started by the first stream that needs it and
    // left running for the ones after.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    if (rate <= 0 || channels < 1 || channels > 8) {
        SDL_SetError("Invalid audio stream format");
        return nullptr;
    }
    AudioStreamPtr stream(std::make_unique<AudioStream>().release());
    stream->converter.reset(SDL_NewAudioStream(format, static_cast<Uint8>(channels), rate, device_format,
                                               device_channels, device_rate));
    if (!stream->converter) return nullptr;
    stream->rate = rate;
    stream->frame_bytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    stream->callback = callback;
    stream->user = user;
    if (callback != nullptr) stream->queue.reserve(callback_queue_room);

    SharedDevice& device = shared_device();
    std::lock_guard open_guard(device.open_lock);
    if (!open_shared_device(device)) return nullptr;
    {
        std::lock_guard mix_guard(device.mix_lock);
        device.streams.push_back(stream.get());
    }
    stream->attached = true;
    return stream;
}

bool put_audio_stream_data(AudioStream* stream, const void* data, int bytes) {
    if (stream == nullptr || bytes < 0 || (data == nullptr && bytes > 0) ||
        bytes % stream->frame_bytes != 0) {
        SDL_SetError("Invalid audio stream data");
        return false;
    }
    const auto* from = static_cast<const std::uint8_t*>(data);
    std::lock_guard guard(stream->queue_lock);
    std::vector<std::uint8_t>& queue = stream->queue;
    try {
        // What the device took goes once it is the larger part: each byte is
        // moved about once, however the puts and the mixes interleave.
        if (stream->head > 0 && stream->head * 2 >= queue.size()) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(stream->head));
            stream->head = 0;
        }
        queue.insert(queue.end(), from, from + bytes);
    } catch (const std::bad_alloc&) {
        SDL_OutOfMemory();
        return false;
    }
    return true;
}

bool pause_audio_stream_device(AudioStream* stream) {
    return set_paused(stream, true);
}

bool resume_audio_stream_device(AudioStream* stream) {
    return set_paused(stream, false);
}

bool audio_stream_device_paused(const AudioStream* stream) {
    return stream != nullptr && stream->paused.load();
}

int audio_stream_queued(const AudioStream* stream) {
    return stream == nullptr ? 0 : queued_bytes(*stream);
}

int audio_stream_rate(const AudioStream* stream) {
    return stream == nullptr ? 0 : stream->rate;
}

SDL_AudioDeviceID audio_stream_device(const AudioStream* stream) {
    if (stream == nullptr || !stream->attached) return 0;
    SharedDevice& device = shared_device();
    std::lock_guard open_guard(device.open_lock);
    return device.id;
}

}  // namespace platform
