/*
 * Turns the battle state into what a frame shows: the scene on screen, the arena room, where the
 * party and the focused enemy stand, unit poses, the camera, the backdrop tint and the status
 * panels. battle_view derives a BattleView first, and the placement, camera and panel code read
 * it. The arena room and the HUD textures load into the FrameRenderer on first use.
 */
#include "render/battle_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <ostream>

#include "battle/battle_camera.hpp"
#include "battle/battle_controller.hpp"
#include "battle/battle_panels.hpp"
#include "battle/battle_playback.hpp"
#include "battle/game_data.hpp"
#include "field/cinema.hpp"
#include "field/field_scene.hpp"
#include "platform/canvas.hpp"
#include "platform/errors.hpp"
#include "platform/sdl_handles.hpp"
#include "platform/stream_numbers.hpp"
#include "render/frame_renderer.hpp"

namespace {

constexpr std::uint16_t no_unit = 0xFFFF;
// Battle positions from 6 upward are enemies; positions below 6 are the party's side.
constexpr std::uint8_t first_enemy_position = 6;
// A close-combat mover stops this far short of its target along the ground.
constexpr float margin = 15.0f;
// Hidden units are moved to this height rather than dropped from the list.
constexpr float hidden_height = -1000.0f;
constexpr std::int32_t idle_clip = 0;
constexpr std::int32_t down_clip = 9;
constexpr std::int32_t flinch_clip = 5;
constexpr std::int32_t move_clip = 10;
constexpr std::uint16_t first_rigid_model = 268;
constexpr float far_depth = 10'000'000.0f;

platform::Vector3 vector_of(const field::Point& p) {
    return {p.x, p.y, p.z};
}

// Kits, the two repair techniques, Defend and Charge show no motion: nobody
// turns to face, runs or swings for them.
bool shows_motion(const BattleAction& action) {
    if (action.item == 852 || action.item == 858 || action.item == 18 || action.item == 19) return false;
    return !(action.item == 0xFFFF && (action.kind == 4 || action.kind == 5));
}

platform::Vector3 member_marker(const field::Room& arena, std::int32_t member) {
    // Members 1 and 2 take the second and third party positions; any other value, including -1 and
    // 0, takes the first.
    if (member == 2) return vector_of(arena.party_position_3);
    if (member == 1) return vector_of(arena.party_position_2);
    return vector_of(arena.party_position_1);
}

platform::Matrix4 placed(const platform::Vector3& at, float yaw) {
    // Row-vector order: the unit is rotated about its own origin first, then moved to `at`.
    return platform::rotation_y(yaw) * platform::translation_matrix(at.x, at.y, at.z);
}

// The moment a unit's action clip has played out, after which it settles back
// to rest over a tenth of a second.
float idle_weight(const field::Room& arena, const BattleView& view, std::int32_t clip) {
    // With no action, or on an idle or down clip, the weight is 0.
    if (view.action == nullptr || clip == idle_clip || clip == down_clip) return 0.0f;
    const BattleAction& action = *view.action;
    float end = 0;
    if (clip == flinch_clip) {
        end = battle_clip(arena, flinch_clip).duration + action_hit_time(action);
    } else if (clip == move_clip) {
        end = action_length(action);
    } else if (view.close) {
        end = action.target_hp != 0 ? action_length(action) : 1.6f;
    } else {
        end = 1.45f;
    }
    // The weight rises from 0 at end - 0.1 s to 1 at end. With end 1.45 and clock 1.4 it is (1.4 -
    // 1.45 + 0.1) * 10 = 0.5.
    return std::clamp((view.scene->clock - end + 0.1f) * 10.0f, 0.0f, 1.0f);
}

const char* reference_name(const BattleAction* action, std::int32_t clip) {
    // Clip checks come before the action's flags, so a flinching or downed unit is named by its
    // clip even during a counter.
    if (clip == down_clip) return "down";
    if (clip == 8) return "axe";
    if (clip == flinch_clip) return "flinch";
    if (action != nullptr && action->counter != 0) return "counter";
    if (action != nullptr && action->close_combat != 0) return "knuckle";
    return "ranged";
}

void write_unit_reference(std::ostream& out, const field::Room& arena, const BattleView& view,
                          const BattleUnitPose& pose) {
    std::string line = "REF ";
    line += reference_name(view.action, pose.clip);
    // Each track adds seven numbers: the interpolated key's four rotation components, then its
    // three translation components, all at the pose's time.
    for (const std::vector<field::Key>& track : battle_clip(arena, pose.clip).tracks) {
        const field::Key key = field::interpolate_key(track, pose.time);
        for (const float v : {key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3],
                              key.translation[0], key.translation[1], key.translation[2]}) {
            line += ' ';
            line += platform::stream_number(v);
        }
    }
    line += '\n';
    out << line;
}

// Decimal places of a number and its leading digit, from which the HP
// display takes its count of steps.
std::int64_t counter_steps(std::int64_t magnitude) {
    std::int64_t digits = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++digits;
    }
    // Example: 250 has three digits and leading digit 2, so it gives 9 * 2 + 2 = 20 steps; 7 gives
    // 7.
    return 9 * (digits - 1) + magnitude;
}

}  // namespace

BattleScene* battle_shown(const EventRecord* event) {
    if (event == nullptr) return nullptr;
    // The battle's own scene wins over the hosting one; a null event shows none.
    return event->battle_scene != nullptr ? event->battle_scene : event->host_battle;
}

const field::Room& battle_arena(FrameRenderer& renderer, const BattleScene* shown) {
    if (!renderer.arena_room) {
        const field::BattleSetup* setup =
            shown != nullptr && shown->setup.mode != 0 ? &shown->setup : nullptr;
        auto room = std::make_unique<field::Room>(
            field::load_first_arena(renderer.archive_path, renderer.mods_folder, setup));
        ++renderer.arena_load_count;
        room->variant = static_cast<std::int32_t>(renderer.arena_load_count);
        replace_room(renderer.arena_room, std::move(room));
    }
    return *renderer.arena_room;
}

BattleView battle_view(const field::Room& arena, const BattleScene* shown) {
    BattleView view;
    view.scene = shown;
    // These defaults stay when nothing is shown: the first party position and the arena's focus.
    view.party = vector_of(arena.party_position_1);
    view.enemy = vector_of(arena.arena_focus);
    if (shown == nullptr) return view;

    const BattleScene& scene = *shown;
    view.arena = scene.setup.mode != 0;
    if (scene.phase == 3) view.action = &platform::checked_at(scene.turn_result.actions, scene.action_index);
    view.close = view.action != nullptr && is_close_combat(*view.action);

    if (view.arena) {
        if (view.action != nullptr) {
            // When the action targets a party position (below 6), that member is shown; otherwise
            // the actor is shown, and without an action the pilot.
            view.member =
                view.action->target < first_enemy_position ? view.action->target : view.action->actor;
        } else {
            view.member = scene.pilot;
        }
        view.focused = focused_enemy(scene);
        // The focused enemy must index enemy_positions; otherwise an array-subscript error is
        // raised.
        if (view.focused < 0 || view.focused >= static_cast<std::int32_t>(arena.enemy_positions.size()))
            platform::throw_array_subscript();
        view.enemy = vector_of(arena.enemy_positions[static_cast<std::size_t>(view.focused)]);
    }
    view.party = member_marker(arena, view.member);
    if (!view.close) return view;

    const BattleAction& action = *view.action;
    const bool counter = action.counter != 0;
    const float dx = view.enemy.x - view.party.x;
    const float dz = view.enemy.z - view.party.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float length = action_length(action);
    const float clock = scene.clock;

    float f = 0;
    if (counter) {
        // A counter closes over its last 0.6 s: f falls from 1 at length - 0.6 to 0 at length.
        f = std::clamp((length - clock) / 0.6f, 0.0f, 1.0f);
    } else {
        // The run starts at frame s and lasts 16 frames.
        const float s = action.actor >= first_enemy_position ? 5.0f : 10.0f;
        // For a party actor s is 10. At clock 0.5 s, 15 frames gives (15 - 10) * 0.0625 = 0.3125,
        // and f reaches 1 at frame 26.
        f = std::clamp((clock * 30.0f - s) * 0.0625f, 0.0f, 1.0f);
    }
    const std::size_t next = scene.action_index + 1;
    const bool countered =
        !counter && next < scene.turn_result.actions.size() && scene.turn_result.actions[next].counter != 0;
    float hop = 0;
    if (counter && action.target_hp == 0) {
        // A counter that leaves its target at 0 HP stays at f = 1.
        f = 1.0f;
    } else if (!countered) {
        const float r = !counter && action.target_hp != 0 ? 0.4f : 0.6f;
        // g reaches 0 at length - r and is capped at 1 from length on. With r = 0.4, at clock =
        // length - 0.2 it is 0.5.
        const float g = std::min((clock - length) / r + 1.0f, 1.0f);
        view.return_progress = g;
        if (g >= 0) {
            // The way back runs over g from 0.16 to 0.82, where h goes from 0 to 1 and f falls
            // back to 0.
            const float h = std::clamp((g - 0.16f) / 0.66f, 0.0f, 1.0f);
            f = 1.0f - h;
            // The hop follows a parabola 4h(1 - h), highest at h = 0.5. Its height is 0.22 per
            // unit of distance past the margin, capped at 6, so d = 45 gives 6.6, clamped to 6.
            hop = std::clamp((d - margin) * 0.22f, 0.0f, 6.0f) * 4.0f * h * (1.0f - h);
        }
    }
    view.approach = f;

    // At f = 1 the mover covers the distance less the margin: d = 45 gives k = 1 - 15 / 45 =
    // 0.667, leaving 15 units. Closer than the margin, k is 0 and nobody moves.
    const float k = (1.0f - margin / std::max(margin, d)) * f;
    const std::uint8_t mover = counter ? action.target : action.actor;
    // A party mover advances toward the enemy; an enemy mover comes back along the same line
    // toward the party.
    if (mover < first_enemy_position) {
        view.party.x += k * dx;
        view.party.z += k * dz;
        view.party.y += hop;
    } else {
        view.enemy.x -= k * dx;
        view.enemy.z -= k * dz;
        view.enemy.y += hop;
    }
    return view;
}

std::vector<BattleUnitPose> place_battle_units(const field::Room& arena, const BattleView& view,
                                               float idle_time, std::ostream* reference) {
    std::vector<BattleUnitPose> units;
    const BattleScene* scene = view.scene;
    const BattleAction* action = view.action;
    const bool moving = action != nullptr && shows_motion(*action);
    const float clock = scene != nullptr ? scene->clock : 0.0f;

    if (view.arena) {
        for (std::size_t s = 0; s < arena.enemy_nodes.size(); ++s) {
            if (arena.enemy_nodes[s] < arena.first_enemy_node) continue;
            const auto slot = static_cast<std::int32_t>(s);
            const bool focused = slot == view.focused;
            const platform::Vector3 at = focused ? view.enemy : vector_of(arena.enemy_positions[s]);
            BattleUnitPose pose{arena.enemy_nodes[s],
                                placed(at, std::atan2(view.party.x - at.x, view.party.z - at.z)), idle_clip,
                                idle_time, 0.0f};
            const bool involved = moving && focused;
            const bool destroyed_now =
                involved && std::size_t{action->target} == s + first_enemy_position && action->target_hp == 0;
            // An enemy showing 0 HP goes to the hidden height, except the one this action is
            // destroying, which stays in place.
            if (enemy_hp_shown(*scene, slot) == 0 && !destroyed_now)
                pose.world = platform::translation_matrix(0.0f, hidden_height, 0.0f);
            // Only enemies whose first model number is below 268 are posed for the action; the
            // others keep the idle clip.
            if (involved && scene->setup.enemies[s].models[0] < first_rigid_model)
                pose_battle_side(*action, view.return_progress, arena, pose.clip, pose.time, view.close, true,
                                 clock, 1);
            pose.idle_weight = idle_weight(arena, view, pose.clip);
            units.push_back(pose);
        }
    }

    // The party's side: -1 is the single foe.
    struct PartyUnit {
        std::uint64_t bone;
        std::int32_t member;
    };
    // The leader (bone 0, member 0) is always first. Outside the arena the single foe follows; in
    // it, the second member and the guest follow when their places are filled.
    std::vector<PartyUnit> party{{0, 0}};
    if (!view.arena) party.push_back({arena.first_enemy_node, -1});
    const bool has_member2 = view.arena && scene->setup.member2.id != no_unit;
    const bool has_guest = view.arena && scene->setup.guest.id != no_unit;
    if (has_member2) party.push_back({arena.party_node_2, 1});
    if (has_guest) party.push_back({arena.party_node_3, 2});

    const float dx = view.enemy.x - view.party.x;
    const float dz = view.enemy.z - view.party.z;
    const std::int32_t mover =
        action == nullptr ? -2 : (action->counter != 0 ? action->target : action->actor);
    for (const PartyUnit& unit : party) {
        const bool foe = unit.member < 0;
        const bool acting = foe || unit.member == view.member;
        // The foe stands at the view's enemy point, the shown member at the view's party point,
        // and other members at their markers.
        platform::Vector3 at = foe ? view.enemy : acting ? view.party : member_marker(arena, unit.member);
        float yaw = 0;
        if (view.arena) {
            yaw = std::atan2(view.enemy.x - at.x, view.enemy.z - at.z);
        } else {
            // Outside the arena the foe faces yaw 0 and the party yaw pi, half a turn apart.
            yaw = foe ? 0.0f : std::numbers::pi_v<float>;
        }
        BattleUnitPose pose{unit.bone, {}, idle_clip, idle_time, 0.0f};
        if (acting && moving) {
            if (view.close) {
                const float along = std::atan2(dx, dz);
                // Close combat turns both along the charge line, with the foe half a turn round to
                // face back; the mover gets an extra -1/30 rad.
                yaw = foe ? along + std::numbers::pi_v<float> : along;
                const bool is_mover = foe ? mover >= first_enemy_position : mover == unit.member;
                if (is_mover) yaw += -1.0f / 30.0f;
            }
            pose_battle_side(*action, view.return_progress, arena, pose.clip, pose.time, view.close,
                             view.arena, clock, foe ? 1 : 0);
        }
        // Fallen party members are hidden only when the party has a second member or a guest, so a
        // lone leader is never hidden here.
        if (!foe && (has_member2 || has_guest) && shown_member_status(*scene, unit.member).hp == 0) {
            const bool destroyed_now = acting && action != nullptr && action->target < first_enemy_position &&
                                       action->target_hp == 0;
            if (!destroyed_now) at.y = hidden_height;
        }
        pose.world = placed(at, yaw);
        pose.idle_weight = idle_weight(arena, view, pose.clip);
        if (reference != nullptr && pose.clip != idle_clip)
            write_unit_reference(*reference, arena, view, pose);
        units.push_back(pose);
    }
    return units;
}

FieldCamera arena_camera(const field::Room& arena) {
    // 256 divided by the tangent of half the field of view, since fov * pi / 360 is that
    // half-angle in radians: fov 90 gives 256 / tan(pi/4) = 256.
    const float focal = 256.0f / std::tan(arena.fov * std::numbers::pi_v<float> / 360.0f);
    return {vector_of(arena.camera_position),
            arena.camera_yaw,
            arena.camera_pitch,
            focal,
            arena.camera_near,
            far_depth};
}

void apply_battle_camera(FieldCamera& camera, const FrameRenderer& renderer, const field::Room& arena,
                         const BattleView& view) {
    if (view.arena) {
        // Arena battles use one of two fixed cameras, the first kept for one particular setup mode
        // and enemy.
        if (view.scene->setup.mode == 16 && view.scene->setup.enemy_units[2].id == 176) {
            camera = {{-23, 22, 64}, 0.29f, -0.215f, 396, 1, far_depth};
        } else {
            camera = {{-20, 19, 54}, 0.29f, -0.26f, 420, 1, far_depth};
        }
    } else if (view.action != nullptr) {
        const BattleAction& action = *view.action;
        // A counter's last 0.6 s stays on the camera it started from.
        if (!(action.counter != 0 && view.scene->clock >= action_length(action) - 0.6f))
            camera = blend_battle_pose(arena, action, view.scene->clock);
    }
    // A camera test shot overrides everything above. It poses a made-up action of actor 8 on
    // target 0 at the test time, ranged when camera_test_ranged is nonzero and close otherwise.
    if (renderer.camera_test_shot) {
        BattleAction test;
        test.actor = 8;
        test.target = 0;
        test.item = 0;
        test.close_combat = renderer.camera_test_ranged != 0 ? 0 : 1;
        camera = blend_battle_pose(arena, test, renderer.camera_test_time, &*renderer.camera_test_shot);
    }
}

void write_shot_reference(std::ostream& out, FrameRenderer& renderer, const FieldCamera& camera,
                          const BattleView& view) {
    // Written once per request, since reference_lines is cleared. Arena scenes and frames with no
    // action write nothing and keep the request.
    if (renderer.reference_lines == 0 || view.arena || view.action == nullptr) return;
    renderer.reference_lines = 0;
    const BattleScene& scene = *view.scene;
    std::string line = "REF shot";
    line +=
        scene.turn != 0 ? std::to_string(std::int64_t{scene.turn} + 2) : std::to_string(scene.action_index);
    const float cos_pitch = std::cos(camera.pitch);
    // The direction written is built from yaw and pitch: (sin yaw cos pitch, sin pitch, -cos yaw
    // cos pitch).
    for (const float v : {camera.eye.x, camera.eye.y, camera.eye.z, std::sin(camera.yaw) * cos_pitch,
                          std::sin(camera.pitch), -std::cos(camera.yaw) * cos_pitch, view.party.x,
                          view.party.y, view.party.z, view.enemy.x, view.enemy.y, view.enemy.z}) {
        line += ' ';
        line += platform::stream_number(v);
    }
    line += '\n';
    out << line << std::flush;
}

void draw_battle_tint(SDL_Renderer* sdl, platform::CanvasScratch& scratch, const field::Room& arena) {
    // Puts c[0] in the low byte, giving the 0xAABBGGRR order that fill_gradient_rect takes.
    const auto packed = [](const std::array<std::uint8_t, 4>& c) {
        return std::uint32_t{c[0]} | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16 |
               std::uint32_t{c[3]} << 24;
    };
    const std::array<std::uint8_t, 4>& top = arena.backdrop_colors[0];
    const std::array<std::uint8_t, 4>& bottom = arena.backdrop_colors[1];
    platform::check_sdl(SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_ADD));
    // Equal colours need no gradient, so one fill of the whole target does.
    if (top == bottom) {
        platform::check_sdl(SDL_SetRenderDrawColor(sdl, top[0], top[1], top[2], top[3]));
        platform::check_sdl(SDL_RenderFillRect(sdl, nullptr));
    } else {
        fill_gradient_rect(sdl, scratch, {0, 0, platform::canvas_width, platform::canvas_height}, packed(top),
                           packed(bottom), packed(top), packed(bottom));
    }
    platform::check_sdl(SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND));
}

field::UnitStatus shown_leader_status(const BattleView& view, const EventRecord& event) {
    if (view.scene == nullptr) return event.leader_status;
    const BattleScene& scene = *view.scene;
    // Phase 4 starts from the turn result's first unit; other phases start from the setup's
    // leader.
    field::UnitStatus status = scene.phase == 4 ? scene.turn_result.units[0] : scene.setup.leader;
    if (view.action == nullptr) return status;

    // Replays this turn's actions up to the current one. The leader's EN follows the level of each
    // action it makes, and its HP follows each earlier action that targeted it.
    for (std::size_t n = 0; n <= scene.action_index; ++n) {
        const BattleAction& action = scene.turn_result.actions[n];
        if (action.actor == 0) status.en = action.level;
        if (action.target == 0 && n < scene.action_index) status.hp = action.target_hp;
    }
    const BattleAction& action = *view.action;
    const float since_cue = scene.clock - action_number_time(action);
    if (action.target == 0 && since_cue > 0) {
        // The figure runs through one step a frame: nine steps a decimal place
        // and then the leading digit, so a larger change counts longer.
        const std::int64_t diff = std::int64_t{action.target_hp} - status.hp;
        if (diff != 0) {
            const std::int64_t n = counter_steps(std::llabs(diff));
            const auto steps = static_cast<std::int64_t>(std::min(since_cue * 60.0f, static_cast<float>(n)));
            // With diff 250 (n = 20) and 0.1 s since the cue, steps = 6 and the HP moves by 250 *
            // 6 / 20 = 75.
            status.hp = static_cast<std::int32_t>(status.hp + diff * steps / n);
        }
    }
    return status;
}

BattleHudTextures& loaded_battle_hud(FrameRenderer& renderer, SDL_Renderer* sdl) {
    if (!renderer.battle_hud) {
        renderer.battle_hud = std::make_unique<BattleHudTextures>(
            load_battle_hud_textures(sdl, renderer.archive_path, renderer.mods_folder));
    }
    return *renderer.battle_hud;
}

void draw_battle_party(FrameRenderer& renderer, SDL_Renderer* sdl, const BattleView& view,
                       const EventRecord& event, std::string_view player_name) {
    const BattleHudTextures& hud = loaded_battle_hud(renderer, sdl);
    // The HUD is loaded before this return, so it is ready even on a won battle's frames.
    if (view.scene != nullptr && battle_won(*view.scene)) return;
    draw_battle_panels(hud, renderer.glyphs, player_name, shown_leader_status(view, event), 0);
    // Outside the arena only the leader's panel (index 0) is drawn. In the arena, the member2 and
    // guest panels follow when their places are filled.
    if (!view.arena) return;
    const field::BattleSetup& setup = view.scene->setup;
    if (setup.member2.id != no_unit)
        draw_battle_panels(hud, renderer.glyphs, "Drusk", shown_member_status(*view.scene, 1), 1);
    if (setup.guest.id != no_unit)
        draw_battle_panels(hud, renderer.glyphs, guest_name(setup), shown_member_status(*view.scene, 2), 2);
}
