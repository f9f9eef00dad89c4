/*
 * Plays one numbered cut-scene: it maps the story number to a cinema, loads it, and gathers one
 * subtitle record for each caption cue. It starts the scene's voice stream and music, then loops
 * over frames. Each pass fires due music cues, samples the cinema, picks the active subtitle and
 * draws. Normal play paces to 30 frames a second from a start time that is nudged toward the audio
 * clock and skips frames when late. The self-test draws only chosen frames, names screenshots, and
 * prints check lines. Probe mode draws two frames and stops.
 */
#include "story/cinema_player.hpp"

#include <SDL.h>
#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/archive.hpp"
#include "field/cinema.hpp"
#include "media/adx.hpp"
#include "media/game_audio.hpp"
#include "platform/sdl_handles.hpp"
#include "render/draw_frame.hpp"
#include "render/frame_renderer.hpp"
#include "story/caption_cards.hpp"
#include "story/messages.hpp"
#include "story/scene_context.hpp"

namespace {

constexpr std::int64_t second_ns = 1'000'000'000;
constexpr std::int64_t frames_per_second = 30;
// Compared with context.dev.tool; together with the probe flag it selects probe mode.
constexpr std::int32_t cutscene_viewer = 3;

// The cinema a cut-scene is built from: the story's numbering skips the
// staged shots that sit between its scenes.
std::int32_t cinema_index(std::int32_t n) {
    // For example, 8 becomes 13, 15 becomes 22, 21 becomes 28 and 25 becomes 41.
    if (n <= 7) return n;
    if (n <= 10) return n + 5;
    if (n <= 14) return n + 6;
    if (n <= 21) return n + 7;
    if (n == 22) return 32;
    if (n == 23) return 34;
    if (n == 24) return 38;
    return n + 16;
}

// The script file of a later cut-scene's subtitles and the message its first
// subtitle names.
struct SubtitleTable {
    std::int32_t entry;
    std::int32_t first;
};

// Used only for n >= 8. take_subtitles requires the cue messages to run on from `first` one by
// one.
SubtitleTable subtitle_table(std::int32_t n) {
    switch (n) {
        case 8:
        case 10:
            return {25631, 80};
        case 9:
            return {25631, 75};
        case 11:
        case 12:
            return {25579, 80};
        case 13:
            return {25579, 114};
        case 14:
            return {25579, 127};
        case 15:
            return {25475, 159};
        case 16:
            return {25475, 162};
        case 17:
            return {25631, 183};
        case 18:
            return {25631, 186};
        case 19:
            return {25631, 203};
        case 20:
            return {25507, 248};
        case 21:
            return {25507, 252};
        case 22:
            return {25487, 483};
        case 23:
            return {25563, 80};
        case 24:
            return {25479, 80};
        case 25:
        case 26:
        case 27:
            return {25523, 80};
        case 28:
            return {25603, 1186};
        case 29:
        case 30:
            return {25603, 80};
        case 34:
            return {25567, 1258};
        case 35:
            return {25567, 1260};
        case 36:
            return {25567, 1264};
        case 38:
            return {25599, 1437};
        case 39:
            return {25483, 80};
        default:  // 31 to 33, 37, 40 and on
            return {25567, 80};
    }
}

// The frame the self-test always looks at and saves as "scene<n>.bmp".
std::int32_t scene_frame(std::int32_t n, std::int32_t frames) {
    // For example, a scene of 901 frames other than 0 to 4 shows frame 450.
    switch (n) {
        case 0:
        case 3:
            return 390;
        case 1:
        case 2:
            return 600;
        case 4:
            return 306;
        default:
            return frames / 2;
    }
}

// Frames the self-test draws besides the usual ones, for the pictures of
// later scenes.
bool extra_self_test_frame(std::int32_t n, std::int32_t i) {
    switch (n) {
        case 24:
            return i == 340 || i == 900;
        case 22:
            return i == 360;
        case 23:
            return i == 640 || i == 785;
        case 1:
            return i == 330;
        default:
            return false;
    }
}

// A row covers scenes first_scene to last_scene inclusive; its pictures are named prefix, scene
// and frame.
struct MarkedFrames {
    std::int32_t first_scene;
    std::int32_t last_scene;
    std::vector<std::int32_t> frames;
    const char* prefix;
};

const std::vector<MarkedFrames>& marked_frames() {
    static const std::vector<MarkedFrames> table = {
        {25, 26, {100, 220}, "jorvo-rescue-"},
        {27, 27, {130, 440, 740}, "jorvo-rescue-"},
        {28, 29, {100, 400, 850}, "skarn-"},
        {31, 31, {100, 490}, "dn24-"},
        {32, 32, {100, 410}, "dn24-"},
        {33, 33, {70, 210}, "dn24-"},
        {34, 36, {65, 330, 480}, "dn24-"},
        {37, 37, {100, 400, 850}, "flight-"},
        {38, 38, {90, 160, 420, 655}, "quanli-"},
        {39, 39, {60, 160, 400, 550}, "ravine-"},
        {40, 40, {65, 240, 610, 780}, "kovrin-"},
    };
    return table;
}

// The prefix of a marked frame's picture, or null.
const char* marked_prefix(std::int32_t n, std::int32_t i) {
    // The first row whose scene range holds n decides the result.
    for (const MarkedFrames& row : marked_frames()) {
        if (n < row.first_scene || n > row.last_scene) continue;
        if (std::find(row.frames.begin(), row.frames.end(), i) != row.frames.end()) return row.prefix;
    }
    return nullptr;
}

struct NamedFrame {
    std::int32_t scene;
    std::int32_t frame;
    const char* name;
};

constexpr NamedFrame named_frames[] = {
    {1, 330, "intro-logo.bmp"},       {15, 265, "quellspire-contact.bmp"}, {16, 0, "quellspire-charge.bmp"},
    {18, 15, "rescue-arrival.bmp"},   {18, 896, "rescue-departure.bmp"},   {19, 546, "iluin-wakes.bmp"},
    {20, 381, "vessin-threat.bmp"},   {21, 645, "vessin-arrival.bmp"},     {22, 360, "grumm-descent.bmp"},
    {22, 760, "grumm-call.bmp"},      {23, 640, "khoros02-awake.bmp"},     {23, 785, "khoros02-reveal.bmp"},
    {24, 340, "brakka-approach.bmp"}, {24, 900, "brakka-reveal.bmp"},
};

// Consulted only for frames that have neither a scene picture nor a marked prefix.
const char* named_frame(std::int32_t n, std::int32_t i) {
    for (const NamedFrame& row : named_frames)
        if (row.scene == n && row.frame == i) return row.name;
    return nullptr;
}

// The subtitle records of a scene, in cue order, checked against the scene's
// length and, for later scenes, against the run of messages their table
// holds.
std::vector<EventRecord> take_subtitles(SceneContext& context, const field::Cinema& cinema, std::int32_t n) {
    // Only later scenes read a table file; the opening uses the event messages.
    std::vector<std::uint8_t> table_file;
    std::int32_t first = 0;
    if (n >= 8) {
        const SubtitleTable table = subtitle_table(n);
        table_file = read_asset(context.archive, context.mods, table.entry).bytes;
        first = table.first;
    }
    std::vector<EventRecord> records;
    for (const field::CaptionCue& cue : cinema.cues) {
        // Each cue needs a non-empty span [first, end) that ends within the scene.
        if (!(cue.first < cue.end) || cue.end > cinema.frame_count)
            throw std::runtime_error("Invalid scene timing");
        if (n <= 7) {
            EventRecord record = take_event_message(context.events, cue.message, context.player_name);
            if (context.self_test) {
                // The opening's subtitles run on from cinema to cinema: each
                // must be the next one of the whole session.
                const std::int32_t expected = context.subtitle_counter + (n == 7 ? 35 : 0);
                ++context.subtitle_counter;
                // The record's text must be one of the two speaker labels.
                const bool speaker = record.text == "Drusk:" || record.text == context.player_name + ":";
                if (cue.message != expected || record.pages.empty() || !speaker)
                    throw std::runtime_error("Unexpected intro dialogue");
            }
            records.push_back(std::move(record));
        } else {
            // Each cue must load exactly one record, and cue messages must be consecutive from
            // first: with first = 80, the cues must be 80, 81, 82 and so on.
            std::deque<EventRecord> loaded = load_message(table_file, cue.message, context.player_name, {});
            const std::int64_t expected = std::int64_t{first} + static_cast<std::int64_t>(records.size());
            if (loaded.size() != 1 || cue.message != expected)
                throw std::runtime_error("Unexpected workshop subtitle");
            records.push_back(std::move(loaded.front()));
        }
    }
    return records;
}

// Run after every sample during the self-test; any non-finite skin value fails the scene.
void check_skin(const field::Cinema& cinema) {
    for (const platform::Matrix4& matrix : cinema.skin)
        for (const auto& row : matrix.m)
            for (const float value : row)
                if (!std::isfinite(value)) throw std::runtime_error("Invalid scene matrix");
}

// Flushes so that each line is out before anything else runs.
void print_line(const std::string& line) {
    fmt::print("{}\n", line);
    std::fflush(stdout);
}

// Prints the frame count, the frame, and the first three values of each camera row at 9
// significant digits.
void write_camera_reference(const field::Cinema& cinema, std::int32_t i) {
    std::string line = fmt::format("REF cinema {} {}", cinema.frame_count, i);
    for (const auto& row : cinema.camera.m)
        for (std::size_t c = 0; c < 3; ++c) line += fmt::format(" {:.9g}", row[c]);
    print_line(line);
}

}  // namespace

std::int64_t follow_scene_audio(std::int64_t t0, std::int64_t now, std::int64_t queued,
                                std::int64_t queued_at_start, std::int64_t rate) {
    // Without a rate, with an empty queue, or before any audio has been consumed, the start time
    // stays put.
    if (rate <= 0 || queued <= 0 || queued >= queued_at_start) return t0;
    // Played audio time is derived from consumed bytes, four per sample frame. At rate 48000,
    // 384,000 consumed bytes give 2 s.
    const std::int64_t audio_ns = (queued_at_start - queued) * second_ns / (4 * rate);
    const std::int64_t drift = audio_ns - (now - t0);
    const std::int64_t size = drift < 0 ? -drift : drift;
    // Only drift of about one to four and a half frames is corrected, by an eighth each time.
    // Audio 2 s in against 1.9 s of video gives drift 100 ms, so t0 moves back 12.5 ms.
    if (size >= 33'333'334 && size <= 149'999'999) return t0 - drift / 8;
    return t0;
}

bool play_cinema_scene(SceneContext& context, std::int32_t n) {
    const auto cinema =
        std::make_unique<field::Cinema>(context.archive, context.mods, cinema_index(n), -1, 0);
    const std::int32_t frames = cinema->frame_count;
    const std::vector<EventRecord> subtitles = take_subtitles(context, *cinema, n);

    // The environment variable turns on audio only in a full-intro run; otherwise the self-test
    // stays silent.
    const bool test_audio = context.full_intro && std::getenv("OSTRANE_TEST_AUDIO") != nullptr;
    const bool silent = context.self_test && !test_audio;
    const SceneStream stream = play_scene_adx(context.archive, context.mods, cinema->voice, silent);
    const std::int64_t queued_at_start = scene_audio_queued(stream);
    if (test_audio && (!stream || queued_at_start == 0))
        throw std::runtime_error("Scene audio did not queue");
    const std::int64_t rate = scene_audio_rate(stream);
    // Called once at frame 0 so that the audio starts with the first drawn frame; a null stream is
    // skipped.
    const auto resume = [&stream] {
        if (stream) platform::require_sdl(resume_scene_audio(stream));
    };

    // Every track the scene cues is preloaded before the first frame.
    for (const field::MusicCue& cue : cinema->music) preload_music(cue.track);

    const bool probe = context.dev.tool == cutscene_viewer && context.dev.probe;
    const std::int32_t shown_scene_frame = scene_frame(n, frames);
    std::size_t next_music = 0;
    std::int32_t music_played = 0;
    std::int32_t drawn = 0;
    std::int32_t probe_frames = 0;
    std::int64_t t0 = 0;
    std::string carried_name;
    for (std::int32_t i = 0; i < frames;) {
        if (!context.self_test &&
            scene_skip_requested(context.services, developer_run(context), context.quit))
            return false;

        // Cues fire in frame order. Since the test is <= i, cues whose frames were skipped still
        // fire at the next frame.
        for (; next_music < cinema->music.size() && cinema->music[next_music].frame <= i; ++next_music) {
            const field::MusicCue& cue = cinema->music[next_music];
            play_music(cue.track, cue.start_volume, cue.end_volume, cue.fade_length);
            ++music_played;
        }

        cinema->sample(static_cast<float>(i));
        const EventRecord* subtitle = nullptr;
        bool subtitle_starts = false;
        // take_subtitles keeps one record per cue in cue order, so index k matches cues[k]; the
        // first cue covering i wins.
        for (std::size_t k = 0; k < subtitles.size(); ++k) {
            const field::CaptionCue& cue = cinema->cues[k];
            if (cue.first <= i && i < cue.end) {
                subtitle = &subtitles[k];
                subtitle_starts = i == cue.first;
                break;
            }
        }

        if (context.self_test) {
            check_skin(*cinema);
            if (n == 4 && i == 306) write_camera_reference(*cinema, i);
            const char* prefix = marked_prefix(n, i);
            // A full-intro run draws every frame; otherwise only the ends, the scene frame,
            // subtitle starts and marked or extra frames are drawn.
            const bool shown = context.full_intro || i == 0 || i == frames - 1 || i == shown_scene_frame ||
                               subtitle_starts || prefix != nullptr || extra_self_test_frame(n, i);
            if (context.screenshots) {
                std::string own;
                if (i == shown_scene_frame) {
                    own = fmt::format("scene{}.bmp", n);
                } else if (prefix != nullptr) {
                    own = fmt::format("{}{}-{}.bmp", prefix, n, i);
                } else if (const char* name = named_frame(n, i)) {
                    own = name;
                }
                // A picture named for a frame the self-test skips is taken
                // of the next drawn frame that has no name of its own.
                if (!shown && !own.empty()) {
                    carried_name = std::move(own);
                } else if (shown && !own.empty()) {
                    context.frame.pending_screenshot = std::move(own);
                } else if (shown && !carried_name.empty()) {
                    context.frame.pending_screenshot = std::exchange(carried_name, {});
                }
            }
            // Undrawn frames advance one at a time, so music cues and checks still see every
            // frame.
            if (!shown) {
                ++i;
                continue;
            }
        }

        draw_frame(context.frame, context.renderer, context.room, context.walker, context.player_name,
                   1.0f / 60, nullptr, subtitle, 0, cinema.get(), 0);
        ++drawn;

        // The self-test steps frame by frame with no waiting.
        if (context.self_test) {
            if (i == 0 && test_audio) resume();
            ++i;
        } else if (probe) {
            if (++probe_frames == 2) {
                print_line(fmt::format("Scene sampled {} frame {}", n, i));
                return true;
            }
            i = frames / 2;
        } else {
            // t0 is taken after the first frame is drawn, together with starting the audio.
            if (i == 0) {
                t0 = static_cast<std::int64_t>(context.services.now());
                resume();
            }
            const std::int64_t deadline = t0 + (std::int64_t{i} + 1) * second_ns / frames_per_second;
            const auto before = static_cast<std::int64_t>(context.services.now());
            if (before < deadline) context.services.delay(static_cast<std::uint64_t>(deadline - before));
            const auto now = static_cast<std::int64_t>(context.services.now());
            t0 = follow_scene_audio(t0, now, scene_audio_queued(stream), queued_at_start, rate);
            // A late loop drops frames rather than slowing the scene down.
            const std::int64_t due = (now - t0) * frames_per_second / second_ns;
            i = static_cast<std::int32_t>(
                std::max<std::int64_t>(std::int64_t{i} + 1, std::min<std::int64_t>(due, frames)));
        }
    }

    if (context.self_test) {
        // Reports the effect and music-cue counts, then the frames drawn.
        print_line(fmt::format("Cinema cues {} {} {}", n, cinema->effects.size(), music_played));
        print_line(fmt::format("Scene draws {} {} audio test {}", n, drawn, test_audio ? 1 : 0));
        // A full intro must have drawn every frame, as none may be dropped.
        if (context.full_intro && drawn != frames) throw std::runtime_error("Skipped scene draw");
    }
    return true;
}
