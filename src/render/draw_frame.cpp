/*
 * Draws one field frame. It first settles which cinema, if any, drives the picture: one passed in,
 * a staged dialogue scene, talk scenes or fixed scenes, each writing into a Frame, while the
 * cockpit monitor renders its portrait into the nested renderer. It then settles the battle arena
 * or town scene, and from these the room to draw, the skinning palette and the camera. The 3D
 * raster goes into the renderer's field texture, and nested renders with off_screen set fill a
 * second renderer's texture for the monitor and the split view. On top come the dev outlines,
 * monitor, cinema overlays and effects, battle or minimap HUD, notice, letterbox bars, captions or
 * message box and fade, then the frame is presented.
 */
#include "render/draw_frame.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/battle_overlay.hpp"
#include "battle/battle_playback.hpp"
#include "data/dev_selection.hpp"
#include "data/room_classes.hpp"
#include "menus/camp_drawing.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "platform/debug_text.hpp"
#include "platform/errors.hpp"
#include "platform/sdl_handles.hpp"
#include "render/battle_view.hpp"
#include "render/dialogue_shot.hpp"
#include "render/field_overlay.hpp"
#include "render/field_posing.hpp"
#include "render/frame_renderer.hpp"
#include "render/message_box.hpp"
#include "render/minimap.hpp"
#include "render/staged_dialogue.hpp"
#include "world/cinema_slot.hpp"

namespace {

using platform::check_sdl;

constexpr float canvas_w = platform::canvas_width;
constexpr float canvas_h = platform::canvas_height;
// Far plane used only for cinema cameras.
constexpr float far_depth = 10'000'000.0f;
// A cinema whose room has this id fills the whole canvas and gets a focal length 4/3 wider.
constexpr std::uint32_t full_frame_room = 131112;
// Added to presentation word 0 to give the room id that a town scene built from that word is
// compared against.
constexpr std::int32_t town_scene_offset = 262144;
// Message id of the single-scene talk case; messages 47 to 54 are the two-scene cases.
constexpr std::int32_t talk_scene_message = 31;

const SDL_FRect whole_canvas{0, 0, canvas_w, canvas_h};
// Letterboxed cinema area from row 56 to row 424; the bars drawn at the end cover the rest.
const SDL_FRect letterbox_area{0, 56, canvas_w, 368};

// What the frame decides before it draws.
struct Frame {
    // The caller's cinema, or one set by the scene functions; a later function's choice overwrites
    // an earlier one.
    const field::Cinema* main_cinema = nullptr;
    // Set when the cinema belongs to a dialogue scene. Such cinemas are drawn without overlays,
    // letterbox or captions, and the message box shows instead.
    bool scene_message = false;
    // Splits the canvas between this renderer's raster and the nested renderer's.
    bool split_view = false;
    bool monitor = false;
    bool battle = false;
    // Set for the full_frame_room cinema, which skips the letterbox.
    bool full_frame = false;
};

bool cinema_looping(const field::Cinema& scene) {
    return scene.frame_count > 0;
}

// A looping scene's time wrapped into its length; a scene of no frames stays
// at its start rather than at NaN.
float wrapped(float time, const field::Cinema& scene) {
    // Example: time 75 in a 60-frame scene gives 15; fmod by zero frames would give NaN, hence the
    // check.
    return cinema_looping(scene) ? std::fmod(time, static_cast<float>(scene.frame_count)) : 0.0f;
}

std::unique_ptr<field::Cinema> build_scene(const FrameRenderer& renderer, std::int32_t number,
                                           std::int32_t second, std::int32_t third) {
    return std::make_unique<field::Cinema>(renderer.archive_path, renderer.mods_folder, number, second,
                                           third);
}

FrameRenderer& nested_renderer(FrameRenderer& renderer, SDL_Renderer* sdl) {
    // Built on first use and kept, sharing the glyphs, services, backend and data paths; it has
    // its own textures and scene state.
    if (!renderer.nested) {
        renderer.nested = make_frame_renderer(sdl, renderer.glyphs, renderer.services, renderer.gpu_backend,
                                              renderer.raster_threads);
        renderer.nested->archive_path = renderer.archive_path;
        renderer.nested->mods_folder = renderer.mods_folder;
    }
    return *renderer.nested;
}

void draw_nested(FrameRenderer& renderer, SDL_Renderer* sdl, const field::Room& room, const Walker& walker,
                 std::string_view player_name, float dt, const field::Cinema* scene) {
    // off_screen 1 makes the nested draw_frame stop after rasterising, so only its field_texture
    // is filled; no event or notice is passed.
    draw_frame(nested_renderer(renderer, sdl), sdl, room, walker, player_name, dt, nullptr, nullptr, 0, scene,
               1);
}

// Frames at 30 a second since the talk clock last started, which it does
// whenever another message comes up.
float talk_time(FrameRenderer& renderer, std::int32_t message_id) {
    // now is read on every call. The factor 3e-8 is 30 per 1e9 ticks, so 1e9 ticks after the start
    // read as frame 30. A clock below the start gives 0 instead of wrapping the unsigned
    // difference.
    const std::uint64_t now = renderer.services.now();
    if (message_id != renderer.talk_clock_id) {
        renderer.talk_clock_start = now;
        renderer.talk_clock_id = message_id;
    }
    const std::uint64_t elapsed = now >= renderer.talk_clock_start ? now - renderer.talk_clock_start : 0;
    return static_cast<float>(static_cast<double>(elapsed) * 3e-8);
}

void stage_dialogue(FrameRenderer& renderer, const field::Room& room, const EventRecord* event,
                    const field::Cinema* cinema, float dt, Frame& frame) {
    std::optional<StagedKey> key;
    // Only a non-null event with no caller cinema can stage a scene; otherwise any held scene is
    // dropped.
    if (event != nullptr && cinema == nullptr) key = staged_dialogue_key(room.room_id, *event);
    if (!key) {
        renderer.dialogue_scene.reset();
        return;
    }
    // A new key rebuilds the scene and restarts its time at 0; the same key keeps playing.
    if (!renderer.dialogue_scene || renderer.dialogue_scene_key != *key) {
        replace_cinema(renderer.dialogue_scene,
                       build_scene(renderer, staged_scene_number((*key)[0]), (*key)[1], (*key)[2]));
        renderer.dialogue_scene_key = *key;
        renderer.dialogue_scene_time = 0;
    }
    field::Cinema& scene = *renderer.dialogue_scene;
    // Sampled before the time advances, so a fresh scene shows frame 0 first. The time then wraps
    // in a looping scene and stays 0 in an empty one.
    scene.sample(renderer.dialogue_scene_time);
    renderer.dialogue_scene_time = wrapped(renderer.dialogue_scene_time + 30.0f * dt, scene);
    frame.main_cinema = &scene;
    frame.scene_message = true;
}

void cockpit_monitor(FrameRenderer& renderer, SDL_Renderer* sdl, const field::Room& room,
                     const Walker& walker, std::string_view player_name, const EventRecord* event, float dt,
                     Frame& frame) {
    // There is no monitor without a non-battle event, when a cinema is already chosen, or when
    // word 2 is negative; in those cases the held monitor scene is dropped.
    if (event == nullptr || event->is_battle || frame.main_cinema != nullptr || event->presentation[2] < 0) {
        renderer.monitor_scene.reset();
        return;
    }
    const std::array<std::int32_t, 16>& words = event->presentation;
    // Word 2 picks word 14 or 15 as the scene's second value.
    const std::int64_t pick = std::int64_t{14} + words[2];
    if (pick >= static_cast<std::int64_t>(words.size())) platform::throw_array_subscript();
    const bool cockpit = words[0] != 0;
    // Word 0 chooses between two variants: scene 9 with words 4 and 5 as the third value and face,
    // or scene 11 with words 1 and 6.
    const std::int32_t number = cockpit ? 9 : 11;
    const std::int32_t second = words[static_cast<std::size_t>(pick)];
    const std::int32_t third = cockpit ? words[4] : words[1];
    const std::int32_t face = cockpit ? words[5] : words[6];
    const std::array<std::int32_t, 2> key{third, second};
    if (!renderer.monitor_scene || renderer.monitor_scene_key != key) {
        replace_cinema(renderer.monitor_scene, build_scene(renderer, number, second, third));
        renderer.monitor_scene_key = key;
        renderer.monitor_scene_time = 0;
    }
    field::Cinema& scene = *renderer.monitor_scene;
    scene.expression(renderer.archive_path, renderer.mods_folder, face, dt);
    // The portrait stops on its last frame.
    scene.sample(std::min(static_cast<float>(scene.frame_count), renderer.monitor_scene_time));
    // The time keeps growing; the clamp above holds the picture at frame_count.
    renderer.monitor_scene_time += 30.0f * dt;
    // Renders the portrait into the nested renderer's texture, which draw_monitor later crops onto
    // the canvas.
    draw_nested(renderer, sdl, room, walker, player_name, dt, &scene);
    frame.monitor = true;
}

void talk_scenes(FrameRenderer& renderer, SDL_Renderer* sdl, const field::Room& room, const Walker& walker,
                 std::string_view player_name, const EventRecord* event, float dt, Frame& frame) {
    if (event == nullptr) return;
    const std::int32_t id = event->message_id;
    // Only message 31 and messages 47 to 54 have talk scenes.
    if (id != talk_scene_message && (id < 47 || id > 54)) return;
    const std::array<std::int32_t, 16>& words = event->presentation;
    // Message 31 uses one scene, built as number 12 from word 14. The other messages build the
    // first scene as number 9 and a second as number 11 from word 15.
    refresh_cinema(renderer.archive_path, renderer.mods_folder, renderer.talk_scene_1,
                   renderer.talk_scene_ids[0], words[14], id == talk_scene_message ? 12 : 9);
    if (id != talk_scene_message)
        refresh_cinema(renderer.archive_path, renderer.mods_folder, renderer.talk_scene_2,
                       renderer.talk_scene_ids[1], words[15], 11);
    // Both scenes share one clock that restarts per message, so they loop in step; their faces
    // come from words 5 and 6.
    const float t = talk_time(renderer, id);
    field::Cinema* first = renderer.talk_scene_1.get();
    field::Cinema* second = id != talk_scene_message ? renderer.talk_scene_2.get() : nullptr;
    if (first != nullptr) {
        first->expression(renderer.archive_path, renderer.mods_folder, words[5], dt);
        first->sample(wrapped(t, *first));
    }
    if (second != nullptr) {
        second->expression(renderer.archive_path, renderer.mods_folder, words[6], dt);
        second->sample(wrapped(t, *second));
    }
    // Message 48 shows the second scene as the main picture. Messages 50 to 53 also render it in
    // the nested renderer for the split view's other half.
    frame.main_cinema = id == 48 ? second : first;
    if (id >= 50 && id <= 53) {
        frame.split_view = true;
        draw_nested(renderer, sdl, room, walker, player_name, dt, second);
    }
    frame.scene_message = true;
}

void fixed_scenes(FrameRenderer& renderer, SDL_Renderer* sdl, const field::Room& room, const Walker& walker,
                  std::string_view player_name, const EventRecord* event, bool staged, float dt,
                  Frame& frame) {
    // Skipped for battles and when a staged dialogue scene was chosen this frame.
    if (event == nullptr || event->is_battle || staged) return;
    const std::int32_t id = event->message_id;
    if (id < 24 || id > 26) return;
    // Scenes 8 and 10 are built once and then kept for every later fixed-scene message.
    if (!renderer.fixed_scene_a) replace_cinema(renderer.fixed_scene_a, build_scene(renderer, 8, -1, 0));
    if (!renderer.fixed_scene_b) replace_cinema(renderer.fixed_scene_b, build_scene(renderer, 10, -1, 0));
    const float t = talk_time(renderer, id);
    field::Cinema& a = *renderer.fixed_scene_a;
    field::Cinema& b = *renderer.fixed_scene_b;
    // a loops, while b's portrait stops on its last frame like the monitor's.
    a.sample(wrapped(t, a));
    b.expression(renderer.archive_path, renderer.mods_folder, event->presentation[5], dt);
    b.sample(std::min(static_cast<float>(b.frame_count), t));
    // Message 25 shows b, and 24 and 26 show a; 26 also renders b in the nested renderer as the
    // split view's second half.
    frame.main_cinema = id == 25 ? &b : &a;
    if (id == 26) {
        frame.split_view = true;
        draw_nested(renderer, sdl, room, walker, player_name, dt, &b);
    }
    frame.scene_message = true;
}

void town_scene(FrameRenderer& renderer, const field::Room& room, const EventRecord* event,
                const Frame& frame) {
    // Applies only when no cinema drives the frame. A town room outside battle gets a scene built
    // from the room itself, rebuilt when the room id changes.
    const bool free = frame.main_cinema == nullptr;
    if (free && !frame.battle && is_town_room(room.room_id)) {
        if (!renderer.town_scene || renderer.town_scene->room.room_id != room.room_id)
            replace_cinema(renderer.town_scene, std::make_unique<field::Cinema>(
                                                    renderer.archive_path, renderer.mods_folder, room, 0));
        return;
    }
    // Elsewhere, a non-battle event with word 0 set gets a scene built from that marker. The held
    // scene is reused while its room id equals the marker plus town_scene_offset; word 0 of 5
    // compares against 262149.
    if (free && event != nullptr && !event->is_battle && event->presentation[0] != 0) {
        const std::int32_t marker = event->presentation[0];
        const std::int64_t id = std::int64_t{marker} + town_scene_offset;
        if (!renderer.town_scene || std::int64_t{renderer.town_scene->room.room_id} != id)
            replace_cinema(
                renderer.town_scene,
                std::make_unique<field::Cinema>(renderer.archive_path, renderer.mods_folder, room, marker));
        return;
    }
    // Every other frame drops the town scene, so outside town rooms it exists only while such an
    // event is present.
    renderer.town_scene.reset();
}

// Overlay textures follow the cinema shown: another cinema's pictures are made
// anew, so an overlay never shows a picture of an earlier scene.
void refresh_overlay_textures(FrameRenderer& renderer, SDL_Renderer* sdl, const field::Cinema& cinema) {
    // The two shared pointers have the same owner when neither is owner_before the other; an
    // expired source never counts as the same.
    const std::shared_ptr<const field::Cinema::Data> source = cinema.data;
    const bool same = !renderer.overlay_source.expired() && !renderer.overlay_source.owner_before(source) &&
                      !source.owner_before(renderer.overlay_source);
    // Textures are kept only for the same data with the same overlay count. Otherwise all are
    // remade in overlay order, index for index with cinema.overlays.
    if (same && renderer.overlay_textures.size() == cinema.overlays.size()) return;
    renderer.overlay_textures.clear();
    for (const field::Overlay& overlay : cinema.overlays)
        renderer.overlay_textures.push_back(make_texture(sdl, overlay.picture));
    renderer.overlay_source = source;
}

SDL_Color cue_colour(const field::ScreenEffect& effect, std::size_t corner) {
    // Each corner takes four bytes of colors: corner 0 reads bytes 0 to 3, and corner 3 reads
    // bytes 12 to 15.
    return {effect.colors[4 * corner], effect.colors[4 * corner + 1], effect.colors[4 * corner + 2],
            effect.colors[4 * corner + 3]};
}

void draw_cinema_layers(FrameRenderer& renderer, SDL_Renderer* sdl, const field::Cinema& cinema,
                        const SDL_FRect& area) {
    refresh_overlay_textures(renderer, sdl, cinema);
    const std::int32_t frame = cinema.frame;
    for (std::size_t i = 0; i < cinema.overlays.size(); ++i) {
        const field::Overlay& overlay = cinema.overlays[i];
        // A zero or NaN alpha skips the overlay.
        const float alpha = overlay_alpha(overlay.keys, frame);
        if (!(alpha > 0)) continue;
        // checked_at throws if there are fewer textures than overlays.
        SDL_Texture* texture = platform::checked_at(renderer.overlay_textures, i).get();
        check_sdl(SDL_SetTextureAlphaMod(texture, alpha_byte(alpha)));
        // Overlay position and size are in console units, scaled per axis and shifted right by
        // console_left.
        const SDL_FRect target{
            static_cast<float>(overlay.x) * platform::console_scale_x + platform::console_left,
            static_cast<float>(overlay.y) * platform::console_scale_y,
            static_cast<float>(overlay.picture.width) * platform::console_scale_x,
            static_cast<float>(overlay.picture.height) * platform::console_scale_y};
        check_sdl(platform::render_texture(sdl, texture, nullptr, target));
    }

    SDL_Texture* field = renderer.field_texture.get();
    for (const field::ScreenEffect& effect : cinema.effects) {
        // An effect applies from frame first up to, but not including, frame end.
        if (!(effect.first <= frame && frame < effect.end)) continue;
        if (effect.kind == 22) {
            // A double image: the picture twice more, faint, either side.
            SDL_BlendMode previous{};
            check_sdl(SDL_GetTextureBlendMode(field, &previous));
            check_sdl(SDL_SetTextureBlendMode(field, SDL_BLENDMODE_BLEND));
            check_sdl(SDL_SetTextureAlphaMod(field, 64));
            for (const float shift : {-3.0f, 3.0f})
                check_sdl(platform::render_texture(sdl, field, nullptr, {shift, 0, canvas_w, canvas_h}));
            check_sdl(SDL_SetTextureAlphaMod(field, 255));
            check_sdl(SDL_SetTextureBlendMode(field, previous));
        } else if (effect.kind >= 31) {
            // Kind 31 and up draws a four-corner gradient over the area as two triangles, 0-1-2
            // and 2-1-3, sharing the diagonal; the draw blend mode is set back to blend
            // afterwards.
            const std::array<SDL_Vertex, 4> corners{{
                {{area.x, area.y}, cue_colour(effect, 0), {0, 0}},
                {{area.x + area.w, area.y}, cue_colour(effect, 1), {0, 0}},
                {{area.x, area.y + area.h}, cue_colour(effect, 2), {0, 0}},
                {{area.x + area.w, area.y + area.h}, cue_colour(effect, 3), {0, 0}},
            }};
            constexpr std::array<int, 6> indices{0, 1, 2, 2, 1, 3};
            check_sdl(SDL_SetRenderDrawBlendMode(
                sdl, effect.additive != 0 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND));
            check_sdl(platform::render_geometry(sdl, nullptr, corners.data(), 4, indices.data(), 6));
            check_sdl(SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND));
        }
    }
    // A second pass, so that fades lie over the first pass's images.
    for (const field::ScreenEffect& effect : cinema.effects) {
        if (!(effect.first <= frame && frame < effect.end) || effect.kind > 19) continue;
        const std::int64_t speed = effect.colors[0];
        // Example: speed 8 at 10 frames in gives a of 80. Kinds 11 to 19 use 80 as alpha and rise
        // toward 255; kinds up to 10 use 175 and fall toward 0. The clamp keeps negative speeds in
        // range.
        const std::int64_t a = std::min<std::int64_t>((std::int64_t{frame} - effect.first) * speed, 255);
        const std::int64_t alpha = effect.kind >= 11 ? a : 255 - a;
        check_sdl(SDL_SetRenderDrawColor(sdl, effect.colors[1], effect.colors[2], effect.colors[3],
                                         static_cast<Uint8>(std::clamp<std::int64_t>(alpha, 0, 255))));
        check_sdl(platform::fill_rect(sdl, area));
    }
}

void fill(SDL_Renderer* sdl, const SDL_FRect& rect, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    check_sdl(SDL_SetRenderDrawColor(sdl, r, g, b, a));
    check_sdl(platform::fill_rect(sdl, rect));
}

void draw_monitor(FrameRenderer& renderer, SDL_Renderer* sdl, const EventRecord& event) {
    const std::int32_t position = event.presentation[3];
    // Positions 0 to 8 form a 3 × 3 grid, with column position % 3 and row position / 3. Example:
    // 5 gives column 2 and row 1, so x = 329 × 1.25 + console_left and y = 186.25.
    if (position < 0 || position > 8) throw std::runtime_error("Invalid cockpit monitor position");
    constexpr std::array<float, 3> xs{8, 168, 329};
    constexpr std::array<float, 3> ys{16, 149, 283};
    // Both coordinates scale by 1.25, so the monitor keeps its console shape.
    const float x = xs[static_cast<std::size_t>(position % 3)] * 1.25f + platform::console_left;
    const float y = ys[static_cast<std::size_t>(position / 3)] * 1.25f;
    // The frame is 175 × 149 console units scaled by 1.25; the picture sits 2.5 inside it at 171 ×
    // 145 scaled.
    fill(sdl, {x, y, 218.75f, 186.25f}, 0, 64, 56, 255);
    const auto w = static_cast<float>(renderer.raster_width);
    const auto h = static_cast<float>(renderer.raster_height);
    // Crops the centre of the nested raster to the picture's 171:145 shape at full height, so the
    // portrait is not stretched. Example: a height of 480 gives a source width of about 566.
    const float source_w = h * 171.0f / 145.0f;
    const SDL_FRect source{(w - source_w) * 0.5f, 0, source_w, h};
    // renderer.nested exists here because cockpit_monitor rendered into it before setting
    // frame.monitor.
    check_sdl(platform::render_texture(sdl, renderer.nested->field_texture.get(), &source,
                                       {x + 2.5f, y + 2.5f, 213.75f, 181.25f}));
}

bool shows_minimap(std::uint32_t room_id) {
    return room_id <= 4 || room_id == 7 || is_dungeon_room(room_id);
}

}  // namespace

// Walks consecutive key pairs, and each pair whose frames contain frame overwrites alpha. At a
// shared boundary frame the later pair's value wins, and a frame outside every pair, or fewer than
// two keys, gives 0. Example: keys at frames 10 and 20 with alphas 0 and 255 give 127.5 at frame
// 15.
float overlay_alpha(std::span<const field::OverlayKey> keys, std::int32_t frame) {
    float alpha = 0;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const field::OverlayKey& a = keys[i];
        const field::OverlayKey& b = keys[i + 1];
        if (!(a.frame <= frame && frame <= b.frame)) continue;
        // Two keys on the same frame jump straight to the second key's alpha, which also avoids
        // dividing by zero.
        if (a.frame == b.frame) {
            alpha = static_cast<float>(b.alpha);
            continue;
        }
        const float u = static_cast<float>(std::int64_t{frame} - a.frame) /
                        static_cast<float>(std::int64_t{b.frame} - a.frame);
        alpha = std::lerp(static_cast<float>(a.alpha), static_cast<float>(b.alpha), u);
    }
    return alpha;
}

void draw_frame(FrameRenderer& renderer, SDL_Renderer* sdl, const field::Room& room, const Walker& walker,
                std::string_view player_name, float frame_time, const char* notice, const EventRecord* event,
                std::uint8_t fade, const field::Cinema* cinema, std::uint8_t off_screen) {
    const float dt = frame_time;
    // Typewriter state resets whenever no plain message is shown: no event, an event with a battle
    // scene, or a cinema.
    if (event == nullptr || event->battle_scene != nullptr || cinema != nullptr) reset_typewriter(renderer);

    // An open camp menu replaces the whole frame unless a cinema is playing.
    if (renderer.camp_menu && renderer.camp_menu->state != 0 && cinema == nullptr) {
        draw_camp_menu(*renderer.camp_menu, static_cast<std::int32_t>(room.room_id));
        present_frame(renderer, sdl);
        return;
    }

    Frame frame;
    frame.main_cinema = cinema;
    // Order matters. staged is read before talk_scenes and fixed_scenes can also set
    // scene_message, the monitor skips once a cinema is chosen, and fixed_scenes skips when staged
    // is set.
    stage_dialogue(renderer, room, event, cinema, dt, frame);
    const bool staged = frame.scene_message;
    cockpit_monitor(renderer, sdl, room, walker, player_name, event, dt, frame);
    talk_scenes(renderer, sdl, room, walker, player_name, event, dt, frame);
    fixed_scenes(renderer, sdl, room, walker, player_name, event, staged, dt, frame);

    // The battle flag must be known before town_scene runs, because town_scene does nothing in
    // battle.
    frame.battle = event != nullptr && event->is_battle;
    const field::Room* arena = nullptr;
    BattleView view;
    if (frame.battle) {
        const BattleScene* shown = battle_shown(event);
        arena = &battle_arena(renderer, shown);
        view = battle_view(*arena, shown);
    }

    town_scene(renderer, room, event, frame);

    const field::Cinema* main = frame.main_cinema;
    // A chosen cinema's room wins, then the battle arena, then the town scene's room, then the
    // field room.
    const field::Room& drawn = main != nullptr       ? main->room
                               : frame.battle        ? *arena
                               : renderer.town_scene ? renderer.town_scene->room
                                                     : room;

    // The animation clock advances 30 a second only for rooms with models, and wraps at 60000.
    if (!drawn.models.empty())
        renderer.animation_clock = std::fmod(renderer.animation_clock + 30.0 * dt, 60000.0);
    const auto frame_counter = static_cast<std::int32_t>(renderer.animation_clock);

    std::vector<platform::Matrix4> palette;
    if (main != nullptr) {
        // A cinema brings its own skinning palette; otherwise the field palette is computed, with
        // posed battle units during battle.
        palette = main->skin;
    } else {
        std::vector<BattleUnitPose> units;
        if (frame.battle) {
            const float idle_time = advance_battle_clip_time(*arena, renderer.battle_clip_time, dt);
            units = place_battle_units(*arena, view, idle_time,
                                       renderer.reference_lines != 0 ? &std::cout : nullptr);
        }
        compute_field_palette(palette, renderer, drawn, walker, dt, frame.battle ? &units : nullptr);
        if (renderer.town_scene) {
            field::Cinema& town = *renderer.town_scene;
            // Outside town rooms the town scene exists only with a non-null event whose word 0 is
            // set, which makes reading event below valid. Words 6 and 1 give the face and the
            // staged actor.
            if (is_town_room(room.room_id)) {
                town.town_pose({walker.x, walker.y, walker.z}, walker.heading, walker.gait, walker.cycle, dt,
                               palette);
            } else {
                town.expression(renderer.archive_path, renderer.mods_folder, event->presentation[6], dt);
                town.stageActor(renderer.archive_path, renderer.mods_folder, event->presentation[1], dt,
                                palette);
            }
        }
    }

    FieldCamera camera;
    if (main != nullptr) {
        // The focal length is 256 over the tangent of half the field of view. A fov of 60 gives
        // about 443, and the full-frame room multiplies that by 4/3, to about 591.
        float focal = 256.0f / std::tan(drawn.fov * std::numbers::pi_v<float> / 360.0f);
        if (main->room.room_id == full_frame_room) {
            focal *= 1.3333333f;
            frame.full_frame = true;
        }
        // Cinema cameras sit at the origin with zero yaw and pitch, using the cinema's own near
        // plane and far_depth.
        camera = {{0, 0, 0}, 0, 0, focal, main->near, far_depth};
    } else if (frame.battle) {
        camera = arena_camera(*arena);
    } else {
        camera = dialogue_camera_shot(renderer, drawn, walker, event, dt);
    }
    if (frame.battle) {
        apply_battle_camera(camera, renderer, *arena, view);
        write_shot_reference(std::cout, renderer, camera, view);
    }
    // With the dev tool on, the free camera copies the automatic one until it is switched on, so
    // it starts from the last automatic view; cinemas ignore it.
    if (g_dev_selection.tool != 0 && main == nullptr) {
        if (renderer.free_camera_on != 0) {
            camera = renderer.free_camera;
        } else {
            renderer.free_camera = camera;
        }
    }

    draw_field_raster(renderer, sdl, drawn, camera, palette, frame_counter, main != nullptr);
    // Nested renders stop here, with only their raster texture drawn.
    if (off_screen != 0) return;

    // The wipe is drawn once over the raster, when one is pending and the event has a battle
    // scene, and is then dropped.
    if (renderer.screen_wipe && event != nullptr && event->battle_scene != nullptr) {
        draw_screen_wipe(*renderer.screen_wipe, sdl, renderer.field_texture.get(), renderer.quick_wipe,
                         renderer.services);
        renderer.screen_wipe.reset();
    }
    check_sdl(SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255));
    check_sdl(SDL_RenderClear(sdl));

    // Left strip from this raster, right strip from the nested one, which talk_scenes or
    // fixed_scenes filled in the same frame.
    if (frame.split_view) {
        draw_background_strip(sdl, renderer.field_texture.get(), 0, 465.66666f, 385.66666f, 0, 233.33333f);
        draw_background_strip(sdl, renderer.nested->field_texture.get(), 467.66666f, canvas_w, canvas_w,
                              387.66666f, 620.0f);
    } else {
        check_sdl(platform::render_texture(sdl, renderer.field_texture.get(), nullptr, whole_canvas));
    }

    if (renderer.dev_overlay != 0 && !frame.battle && main == nullptr) {
        // Dev outlines: walkable floor with flag 0 in green, walls in red, trigger triangles in
        // yellow; the draw colour then returns to black.
        for (const field::WalkTriangle& t : drawn.floor)
            if (t.flag == 0) draw_triangle_outline(sdl, camera, t, 40, 235, 165);
        for (const field::WalkTriangle& t : drawn.walls) draw_triangle_outline(sdl, camera, t, 255, 80, 72);
        for (const field::TriggerTriangle& t : drawn.trigger_triangles)
            draw_triangle_outline(sdl, camera, t, 255, 205, 50);
        check_sdl(SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255));
    }

    if (frame.monitor) draw_monitor(renderer, sdl, *event);

    // Leaves a translucent dark draw colour and blending set for the drawing that follows.
    check_sdl(SDL_SetRenderDrawColor(sdl, 12, 20, 30, 218));
    check_sdl(SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND));

    // Dialogue scenes draw as a plain 3D picture; only other cinemas get overlays, effects, bars
    // and captions.
    const bool cinema_shown = main != nullptr && !frame.scene_message;
    if (cinema_shown)
        draw_cinema_layers(renderer, sdl, *main, frame.full_frame ? whole_canvas : letterbox_area);

    if (frame.battle) {
        draw_battle_tint(sdl, renderer.canvas_scratch, *arena);
        // A camera test shot presents the tinted arena alone, without party, notice, message box
        // or fade.
        if (renderer.camera_test_shot) {
            present_frame(renderer, sdl);
            return;
        }
        draw_battle_party(renderer, sdl, view, *event, player_name);
    } else if (event == nullptr && main == nullptr && shows_minimap(room.room_id)) {
        if (!renderer.field_hud)
            renderer.field_hud = std::make_unique<HudResources>(
                load_hud_resources(sdl, renderer.archive_path, renderer.mods_folder));
        draw_minimap(*renderer.field_hud, drawn, walker, dt);
    }

    if (notice != nullptr) {
        fill(sdl, {289.66666f, 22, 274, 32}, 12, 20, 30, 232);
        check_sdl(SDL_SetRenderDrawColor(sdl, 235, 245, 255, 255));
        const auto length = static_cast<float>(std::string_view(notice).size());
        // Centres the text on x 426.67 at 8 units a character, so 10 characters start at 386.67.
        check_sdl(platform::render_debug_text(sdl, 426.66666f - 4.0f * length, 34, notice));
    }

    if (cinema_shown) {
        if (!frame.full_frame) {
            // Black bars above and below letterbox_area.
            fill(sdl, {0, 0, canvas_w, 56}, 0, 0, 0, 255);
            fill(sdl, {0, 424, canvas_w, 56}, 0, 0, 0, 255);
        }
        if (event != nullptr) draw_captions(renderer, sdl, *event);
    } else if (event != nullptr) {
        if (event->battle_scene != nullptr) {
            // The battle overlay is drawn from the scene as it stands, and the scene is stepped by
            // dt afterwards.
            draw_battle_overlay(loaded_battle_hud(renderer, sdl), renderer.glyphs, player_name,
                                *event->battle_scene, camera, view.party, view.enemy);
            battle_frame_step(*event->battle_scene, dt);
        } else {
            draw_message_box(renderer, sdl, *event);
        }
    }

    // fade is the alpha of a black cover over everything drawn.
    if (fade != 0) fill(sdl, whole_canvas, 0, 0, 0, fade);
    present_frame(renderer, sdl);
}
