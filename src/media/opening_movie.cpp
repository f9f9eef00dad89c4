/*
 * Plays the opening movie, an MPEG stream read from a mods override file or from a byte range of
 * the archive. Each picture is drawn on the canvas between tinted side bands cut from a backdrop,
 * and its sound is pushed to an audio device. open_movie fills the Player's decoders, texture and
 * device. play then reads packets, routes them through decode_packet to the video or audio
 * decoder, flushes both at the end and waits for queued sound to finish. Pictures are paced from
 * the first picture's time by opening_frame_due, and the audio device starts at that same moment.
 * In test mode there is no pacing and no audio device.
 */
#include "media/opening_movie.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

#include "data/archive.hpp"
#include "media/ffmpeg_input.hpp"
#include "platform/audio_stream.hpp"
#include "platform/canvas.hpp"
#include "platform/file_names.hpp"
#include "platform/screenshot.hpp"
#include "platform/sdl_handles.hpp"
#include "settings/key_mapping.hpp"

namespace {

namespace fs = std::filesystem;

// Where the movie and the backdrop's side bands go on the canvas.
constexpr SDL_FRect movie_target{106.66666f, 0.0f, 640.0f, 480.0f};
constexpr SDL_FRect left_band_source{0.66667175f, 0.0f, 85.33333f, 448.0f};
constexpr SDL_FRect left_band_target{0.0f, 0.0f, 106.66666f, 480.0f};
constexpr SDL_FRect right_band_source{598.0f, 0.0f, 85.33333f, 448.0f};
constexpr SDL_FRect right_band_target{746.66666f, 0.0f, 106.66666f, 480.0f};
// One-pixel lines on the bands' inner edges, just outside the movie on either side.
constexpr SDL_FRect left_separator{105.66666f, 0.0f, 1.0f, 480.0f};
constexpr SDL_FRect right_separator{746.66666f, 0.0f, 1.0f, 480.0f};
constexpr SDL_Color separator_colour{87, 116, 135, 255};
constexpr SDL_Color band_tint{95, 105, 115, 255};

// Pictures are awaited in 1 ms steps and the final drain in 5 ms steps, with events pumped between
// steps so a skip is noticed quickly.
constexpr std::uint64_t pacing_step_ns = 1'000'000;
constexpr std::uint64_t drain_step_ns = 5'000'000;

// Everything one run owns. Members go in reverse order, so the audio device
// and the texture are released before the decoders and the input.
struct Movie {
    AvFramePtr frame;
    AvPacketPtr packet;
    AvFormatPtr input;
    MediaDecoder video;
    MediaDecoder audio;
    platform::TexturePtr texture;
    int width = 0;
    int height = 0;
    platform::AudioStreamPtr device;
};

struct Playback {
    // Pictures shown so far; `samples` counts stereo pairs decoded even with no device, and
    // `start` is the time the first picture was due.
    std::int64_t frames = 0;
    std::uint64_t samples = 0;
    std::uint64_t start = 0;
    bool quit = false;
    bool skip = false;
    // Scratch for one audio frame, reused so its capacity carries over.
    std::vector<std::int16_t> interleaved;
};

struct Player {
    SDL_Renderer* renderer;
    SDL_Texture* backdrop;
    bool test_mode;
    // Held by reference, so the options must outlive the Player.
    const OpeningOptions& options;
    Movie movie;
    Playback state;
};

// Keys arrive through the player's bindings whatever the event source did, so
// a rebound skip key works here as everywhere else.
void pump_events(Player& player) {
    SDL_Event event;
    while (player.options.services.poll(event)) {
        remap_key_event(event);
        if (event.type == SDL_QUIT) {
            player.state.quit = true;
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
                   (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_RETURN)) {
            // A skip ends playback but play_opening still returns true; only a quit makes it
            // return false.
            player.state.skip = true;
        }
    }
}

bool stopping(const Playback& state) {
    return state.quit || state.skip;
}

void take_audio_frame(Player& player, const AVFrame& frame) {
    // Only planar 16-bit stereo can be interleaved here; any other decoder output ends playback
    // with an error.
    if (frame.format != AV_SAMPLE_FMT_S16P || frame.ch_layout.nb_channels != 2) {
        throw std::runtime_error("Unexpected ADX sample format");
    }
    std::vector<std::int16_t>& buffer = player.state.interleaved;
    interleave_stereo_s16(frame, buffer);
    // Without a device, in test mode or after a failed open, the sound is dropped but still
    // counted for the empty-sequence check.
    if (player.movie.device) {
        platform::require_sdl(
            platform::put_audio_stream_data(player.movie.device.get(), buffer.data(),
                                            static_cast<int>(buffer.size() * sizeof(std::int16_t))));
    }
    player.state.samples += buffer.size() / 2;
}

void draw_frame(Player& player, const AVFrame& frame) {
    using platform::check_sdl;
    SDL_Renderer* renderer = player.renderer;
    SDL_Texture* texture = player.movie.texture.get();
    check_sdl(SDL_UpdateYUVTexture(texture, nullptr, frame.data[0], frame.linesize[0], frame.data[1],
                                   frame.linesize[1], frame.data[2], frame.linesize[2]));
    // Each picture is composed afresh: black, the tinted bands, the separators, then the movie.
    check_sdl(SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255));
    check_sdl(SDL_RenderClear(renderer));
    check_sdl(SDL_SetTextureColorMod(player.backdrop, band_tint.r, band_tint.g, band_tint.b));
    check_sdl(SDL_SetTextureAlphaMod(player.backdrop, band_tint.a));
    check_sdl(platform::render_texture(renderer, player.backdrop, &left_band_source, left_band_target));
    check_sdl(platform::render_texture(renderer, player.backdrop, &right_band_source, right_band_target));
    check_sdl(SDL_SetRenderDrawColor(renderer, separator_colour.r, separator_colour.g, separator_colour.b,
                                     separator_colour.a));
    check_sdl(SDL_RenderFillRectF(renderer, &left_separator));
    check_sdl(SDL_RenderFillRectF(renderer, &right_separator));
    // The colour mod goes back to white so the tint does not stay on the backdrop; the alpha mod
    // stays at band_tint's 255.
    check_sdl(SDL_SetTextureColorMod(player.backdrop, 255, 255, 255));
    check_sdl(SDL_RenderCopyF(renderer, texture, nullptr, &movie_target));
    if (player.test_mode) {
        // Shots are taken after composing and before presenting, at the picture numbers the
        // options name.
        if (player.state.frames == player.options.movie_shot_frame)
            platform::save_smoke_shot(renderer, "movie.bmp");
        if (player.state.frames == player.options.opening_shot_frame)
            platform::save_smoke_shot(renderer, "opening.bmp");
    }
    SDL_RenderPresent(renderer);
    // Counted after presenting, so the first picture shown is number 0.
    ++player.state.frames;
}

// Shows one decoded picture at its time. False when a skip or quit arrived
// while waiting for it, and the picture was not shown.
bool take_video_frame(Player& player, const AVFrame& frame) {
    if (frame.format != AV_PIX_FMT_YUV420P || frame.width != player.movie.width ||
        frame.height != player.movie.height) {
        throw std::runtime_error("Unexpected opening video format");
    }
    Playback& state = player.state;
    const platform::LoopServices& services = player.options.services;
    // The first picture fixes the clock and starts the device, so sound queued while decoding up
    // to it begins with that picture.
    if (state.frames == 0) {
        state.start = services.now();
        if (player.movie.device)
            platform::require_sdl(platform::resume_audio_stream_device(player.movie.device.get()));
    }
    const AVStream* stream = player.movie.input->streams[player.movie.video.stream_index];
    const std::uint64_t due = opening_frame_due(state.start, state.frames, stream->r_frame_rate);
    // In test mode pictures are drawn as fast as they decode, with no waiting.
    if (!player.test_mode) {
        while (!stopping(state) && services.now() < due) {
            pump_events(player);
            services.delay(pacing_step_ns);
        }
        // False makes decode_packet_frames stop taking frames, and play then sees the stop flag
        // and ends.
        if (stopping(state)) return false;
    }
    draw_frame(player, frame);
    return true;
}

// Sends one packet (null: the end of the stream) to a decoder and handles
// every frame it gives back.
void decode_packet(Player& player, MediaDecoder& decoder, AVPacket* packet) {
    // Both decoders are members of the one Movie, so they are told apart by address.
    const bool audio = &decoder == &player.movie.audio;
    decode_packet_frames(decoder.context.get(), packet, player.movie.frame.get(), [&](const AVFrame& frame) {
        if (!audio) return take_video_frame(player, frame);
        take_audio_frame(player, frame);
        return true;
    });
}

void open_movie(Player& player, const fs::path& archive, const fs::path& mods) {
    Movie& movie = player.movie;
    movie.frame = make_av_frame();
    movie.packet = make_av_packet();

    const AfsEntry record = afs_entry(archive, opening_movie_entry);
    const fs::path candidate = mod_override_path(mods, opening_movie_entry);
    // A file for the entry in the mods folder replaces the archive's copy; otherwise the archive
    // is read in place over [offset, offset + size).
    const bool use_override = platform::exists_or_raise(candidate);
    const std::string url = use_override
                                ? file_source_url(candidate)
                                : archive_range_url(archive, record.offset, record.offset + record.size);
    movie.input = open_media_input(url, "mpeg");
    movie.video = open_best_decoder(movie.input.get(), AVMEDIA_TYPE_VIDEO);
    movie.audio = open_best_decoder(movie.input.get(), AVMEDIA_TYPE_AUDIO);

    movie.width = movie.video.context->width;
    movie.height = movie.video.context->height;
    movie.texture.reset(SDL_CreateTexture(player.renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING,
                                          movie.width, movie.height));
    if (!movie.texture) platform::raise_sdl_error();

    // Only stereo can pass take_audio_frame, so other layouts are refused before playback starts.
    if (movie.audio.context->ch_layout.nb_channels != 2) {
        throw std::runtime_error("Expected stereo opening audio");
    }
    if (!player.test_mode) {
        // No callback: take_audio_frame pushes the sound, and the device plays only once
        // take_video_frame resumes it at the first picture.
        movie.device = platform::open_audio_device_stream(movie.audio.context->sample_rate, AUDIO_S16SYS, 2,
                                                          nullptr, nullptr);
        // A device that fails to open is only logged, and the movie plays silently.
        if (!movie.device) SDL_Log("Opening audio unavailable: %s", SDL_GetError());
    }
}

void play(Player& player) {
    Movie& movie = player.movie;
    Playback& state = player.state;
    for (;;) {
        pump_events(player);
        AVPacket* packet = movie.packet.get();
        // The one reusable packet is refilled here; every branch below releases it before the next
        // read.
        const int read = av_read_frame(movie.input.get(), packet);
        if (read == AVERROR_EOF) break;
        check_ffmpeg(read);
        MediaDecoder* decoder = packet->stream_index == movie.video.stream_index   ? &movie.video
                                : packet->stream_index == movie.audio.stream_index ? &movie.audio
                                                                                   : nullptr;
        if (decoder != nullptr) {
            decode_packet(player, *decoder, packet);
        } else {
            av_packet_unref(packet);
        }
        // Checked after each packet, so a skip or quit during pacing ends playback without reading
        // further.
        if (stopping(state)) return;
    }

    // A null packet makes each decoder give up the frames it still holds, video first.
    decode_packet(player, movie.video, nullptr);
    decode_packet(player, movie.audio, nullptr);
    // Everything decoded is already on the stream's queue (the stream gives
    // up its converter's remainder by itself once the queue runs dry, so
    // there is nothing to flush); wait until it has played. A stream that
    // never started (no picture was shown) would never drain, so it is not
    // waited on.
    if (movie.device && state.frames > 0) {
        while (!stopping(state) && platform::audio_stream_queued(movie.device.get()) > 0) {
            pump_events(player);
            player.options.services.delay(drain_step_ns);
        }
    }
}

}  // namespace

std::uint64_t opening_frame_due(std::uint64_t start, std::int64_t frame, AVRational rate) {
    // The rate must be positive and at most 1000 frames per second; 1001/1, for example, is
    // refused.
    if (rate.num <= 0 || rate.den <= 0 || std::int64_t{rate.num} > std::int64_t{rate.den} * 1000) {
        throw std::runtime_error("Invalid opening frame rate");
    }
    // frame * den * 10^9 needs up to 63 + 31 + 30 bits.
    using Wide = unsigned __int128;
    // Negative frame numbers are due at the start.
    const Wide count = frame < 0 ? 0 : static_cast<Wide>(frame);
    const Wide scaled = count * static_cast<Wide>(rate.den) * 1'000'000'000u;
    const Wide num = static_cast<Wide>(rate.num);
    // start plus frame * den / num seconds in nanoseconds, rounded to nearest: at 25/1 frame 3 is
    // due 120,000,000 ns after start, and at 30000/1001 frame 30 is due 1,001,000,000 ns after.
    const Wide due = static_cast<Wide>(start) + (scaled + num / 2) / num;
    constexpr std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
    // Saturates at the largest 64-bit time rather than wrapping.
    return due > end ? end : static_cast<std::uint64_t>(due);
}

bool play_opening(SDL_Renderer* renderer, const fs::path& archive, const fs::path& mods, bool test_mode,
                  SDL_Texture* backdrop, const OpeningOptions& options) {
    // The Player owns everything opened for this run, so all of it is released on return or on any
    // exception.
    Player player{renderer, backdrop, test_mode, options, {}, {}};
    open_movie(player, archive, mods);
    play(player);
    const Playback& state = player.state;
    // A run that ended by itself must have shown a picture and decoded sound; a skipped or quit
    // run may be empty.
    if (!stopping(state) && (state.frames == 0 || state.samples == 0)) {
        throw std::runtime_error("Empty opening sequence");
    }
    fmt::print("Opening playback: {} frames, {} stereo samples\n", state.frames, state.samples);
    std::fflush(stdout);
    return !state.quit;
}
