/*
 * Draws one frame of the battle screen's overlay on the console-sized canvas. draw_battle_overlay
 * sets blending, then shows either the victory screen or, by the scene's phase, the choosing
 * pilot's name, the focused enemy's box and one phase painter: command ring, weapon list, target
 * cursor, action playback, turn-end band, kit lists or technique lists. The painters share a
 * Painter for text and console-space fills, and read fixed strings in place from the battle module
 * by console address. project_battle_point places arena points on the console screen for the
 * target cursor and the flying amounts, and draw_message_band draws the top band that most
 * painters start with.
 */
#include "battle/battle_overlay.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "battle/battle_context.hpp"
#include "battle/battle_controller.hpp"
#include "battle/battle_hud_access.hpp"
#include "battle/battle_panels.hpp"
#include "battle/battle_playback.hpp"
#include "battle/game_data.hpp"
#include "platform/canvas.hpp"
#include "platform/errors.hpp"
#include "platform/sdl_handles.hpp"
#include "render/hud_resources.hpp"

namespace {

// Id that marks an empty record: a guest with this id is absent, and an action whose item is this
// counts as idle when its kind is 4 or 5.
constexpr std::uint16_t empty_id = 0xFFFF;

// Packed colours, red in the low byte.
constexpr std::uint32_t white = 0xFFFFFFFFu;
constexpr std::uint32_t yellow = 0xFF7CEBFFu;       // (255, 235, 124, 255)
constexpr std::uint32_t greyed = 0xFFACA099u;       // (153, 160, 172, 255)
constexpr std::uint32_t cursor_bar = 0xFF062787u;   // (135, 39, 6, 255)
constexpr std::uint32_t plain_bar = 0xFF3A1E0Cu;    // (12, 30, 58, 255)
constexpr std::uint32_t list_ground = 0xED3A1E0Cu;  // (12, 30, 58, 237)

// One help line per command cell, chosen by the menu's selected cell; entry 0 also heads the
// weapon list.
constexpr std::array<std::uint32_t, 8> help_line_addresses{0x5DD180, 0x5DD168, 0x5DD120, 0x5DD0D8,
                                                           0x5DD090, 0x5DD048, 0x5DD000, 0x5DCFB8};
// The damage wording is the string at this address, then the unsigned amount, then the string at
// damage_after_address.
constexpr std::uint32_t damage_before_address = 0x5CDEF0;
constexpr std::uint32_t damage_after_address = 0x5CDF08;
// Intent labels lie 4 bytes apart, indexed by the setup's first action class: class 3 reads
// 0x5C8CBC.
constexpr std::uint32_t intent_label_address = 0x5C8CB0;
// Record k starts at 720184 + 10k; records 0 to 9 are the digits, drawn by their own value, so
// digit 7 reads offset 720254.
constexpr std::uint64_t amount_glyphs = 720'184;  // 10-byte records: u16 slot - 52, source rectangle
constexpr std::uint64_t miss_glyph = 14;

// Pilots are indexed 0 for the leader, 1 for the second member and 2 for the guest; enemies take
// five slots and a pilot's weapon list six.
constexpr std::size_t pilot_count = 3;
constexpr std::size_t enemy_slots = 5;
constexpr std::size_t weapon_slots = 6;

// Returns the index unchanged when it lies in [0, size), else raises the array subscript fault:
// (2, 3) gives 2, while (3, 3) and (-1, 3) raise.
std::size_t checked_index(std::int64_t index, std::size_t size) {
    if (index < 0 || index >= static_cast<std::int64_t>(size)) platform::throw_array_subscript();
    return static_cast<std::size_t>(index);
}

// Holds a projected coordinate on the screen; NaN fails both comparisons and
// so takes the lower bound.
float hold(float value, float low, float high) {
    // Example: hold(600, -40, 552) gives 552 and hold(-60, -40, 552) gives -40.
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

// Mode 0 is the battle with one enemy; there its state sits in turn-result unit 1 and its box is
// narrower.
bool single_foe(const BattleScene& scene) {
    return scene.setup.mode == 0;
}

bool guest_present(const field::BattleSetup& setup) {
    return setup.guest.id != empty_id;
}

// The leader always counts; the second member counts by has_second_member, the guest by a
// non-empty id. Any index outside 0 to 2 raises before the switch.
bool pilot_present(const field::BattleSetup& setup, std::int32_t pilot) {
    switch (checked_index(pilot, pilot_count)) {
        case 0:
            return true;
        case 1:
            return has_second_member(setup);
        default:
            return guest_present(setup);
    }
}

const field::StatBlock& pilot_stats(const field::BattleSetup& setup, std::int32_t pilot) {
    switch (checked_index(pilot, pilot_count)) {
        case 0:
            return setup.leader_stats;
        case 1:
            return setup.member2_stats;
        default:
            return setup.guest_stats;
    }
}

// The second member's name is fixed text; the leader's comes from the caller and the guest's from
// the setup.
std::string pilot_name(const field::BattleSetup& setup, std::string_view leader_name, std::int32_t pilot) {
    switch (checked_index(pilot, pilot_count)) {
        case 0:
            return std::string(leader_name);
        case 1:
            return "Drusk";
        default:
            return guest_name(setup);
    }
}

// Console-space drawing for the painters: text in 8 by 16 glyphs, and fills scaled from console to
// canvas rectangles by platform::console_rect.
struct Painter {
    const BattleHudTextures& hud;
    SDL_Texture* glyphs;

    void text(float x, float y, std::string_view line, std::uint32_t colour) const {
        draw_text(glyphs, hud.renderer, hud.scratch, x, y, line, colour, 8, 16);
    }
    void fill(float x, float y, float w, float h, std::uint32_t colour) const {
        fill_battle_rect(hud, platform::console_rect({x, y, w, h}), colour);
    }
    // A box shaded from `left` to `right`.
    void shade(float x, float y, float w, float h, std::uint32_t left, std::uint32_t right) const {
        // Both left corners take `left` and both right ones take `right`, so the shading runs
        // across the box, not down it.
        fill_gradient_rect(hud, platform::console_rect({x, y, w, h}), left, left, right, right);
    }
};

// The bits are printed as unsigned, so -1 shows as 4294967295.
std::string unsigned_text(std::int32_t value) {
    return fmt::format("{}", static_cast<std::uint32_t>(value));
}

// The victory screen: the message band, three shaded boxes (rewards, foes or salvage, party), each
// pilot's HP from the turn result, and the credit total.
void draw_victory(const Painter& paint, std::string_view leader_name, const BattleScene& scene) {
    const field::BattleSetup& setup = scene.setup;
    draw_message_band(paint.hud, paint.glyphs, "Victory!                               Confirm to exit",
                      false);
    constexpr std::uint32_t left = 0xEC44200Du;   // (13, 32, 68, 236)
    constexpr std::uint32_t right = 0xEB130802u;  // (2, 8, 19, 235)
    paint.shade(16, 60, 168, 120, left, right);
    paint.shade(189, 60, 307, 120, left, right);
    paint.shade(16, 188, 480, 225, left, right);

    paint.text(23, 65, "Experience", yellow);
    paint.text(83, 89, unsigned_text(setup.exp_reward) + " EXP", white);
    paint.text(23, 118, "Credit", yellow);
    paint.text(83, 143, unsigned_text(setup.credits_reward) + " Ct", white);

    // With several enemies the box lists the defeated ones; a single-foe battle instead lists the
    // names of weapon entries 2 and 3 under salvage.
    if (!single_foe(scene)) {
        paint.text(196, 65, "Enemies defeated", yellow);
        float y = 88;
        for (const field::EnemyRecord& enemy : setup.enemies) {
            // Records with max HP 0 take no line, so the remaining names close up 17 apart.
            if (enemy.max_hp == 0) continue;
            paint.text(196, y, enemy.name, white);
            y += 17;
        }
    } else {
        paint.text(196, 65, "Salvage", yellow);
        paint.text(196, 90, setup.weapons[2].name, yellow);
        paint.text(196, 107, setup.weapons[3].name, yellow);
    }

    // Turn-result units: 0 is the leader, 2 the second member and 3 the guest; HP is printed
    // signed.
    const auto& units = scene.turn_result.units;
    const auto hp_line = [&](float y, std::int32_t hp) {
        paint.text(285, y, fmt::format("HP  {}", hp), white);
    };
    paint.text(28, 200, fmt::format("Lv 1   {}", leader_name), white);
    hp_line(200, units[0].hp);
    if (has_second_member(setup)) {
        paint.text(28, 227, "Drusk", white);
        hp_line(227, units[2].hp);
    }
    if (guest_present(setup)) {
        paint.text(28, 254, guest_name(setup), white);
        hp_line(254, units[3].hp);
    }

    // Both values are taken as unsigned 32-bit and added in 64 bits, so the sum cannot wrap;
    // 999000 + 5000 = 1004000 is shown as 999999.
    const std::uint64_t held = std::uint64_t{static_cast<std::uint32_t>(setup.money)} +
                               static_cast<std::uint32_t>(setup.credits_reward);
    paint.text(320, 380, fmt::format("Credit     {} Ct", std::min<std::uint64_t>(held, 999'999)), yellow);
}

// At the turn's end (phase 4) the box reads the turn result's unit, 1 for a single foe or 4 + slot
// otherwise; in other phases it reads the setup's enemy unit. An enemy at 0 HP or below draws
// nothing.
void draw_enemy_box(const Painter& paint, const BattleScene& scene) {
    const field::BattleSetup& setup = scene.setup;
    const std::size_t slot = checked_index(focused_enemy(scene), enemy_slots);
    const bool single = single_foe(scene);
    const field::UnitStatus& state =
        scene.phase == 4 ? scene.turn_result.units[single ? 1 : 4 + slot] : setup.enemy_units[slot];
    if (state.hp <= 0) return;

    // Colour by EN, in steps of three.
    constexpr std::array<std::uint32_t, 5> en_colours{0x8C323232u, 0x8C1CB492u, 0x8C02A3C0u, 0x8C054BE1u,
                                                      0x8C0207BFu};
    // (EN + 2) / 3 capped at 4: EN 0 takes colour 0, 1 to 3 colour 1, 4 to 6 colour 2, 7 to 9
    // colour 3, and 10 or more colour 4.
    const std::size_t shade = std::min<std::size_t>((std::size_t{state.en} + 2) / 3, 4);
    // Both boxes end at x 512: 321 + 191 and 264 + 248.
    const float x = single ? 321.0f : 264.0f;
    paint.shade(x, 57, single ? 191.0f : 248.0f, 18, en_colours[shade], 0x8C000000u);
    paint.text(x + 3, 58, setup.enemies[slot].name, white);
    // Outside phase 4 a single foe shows its intent label in place of HP.
    if (single && scene.phase != 4) {
        const std::uint32_t label = intent_label_address + 4u * setup.first_action_class;
        paint.text(458, 58, disc_string(paint.hud, label), yellow);
    } else {
        paint.text(single ? 423.0f : 418.0f, 58, fmt::format("HP {}", state.hp), white);
    }
    paint.text(488, 58, fmt::format("{}", state.en), yellow);
}

// Draws the help line of the selected cell, then both ring columns. The column with the smaller
// depth is drawn first so the other covers it; a tie draws column 0 first.
void draw_command_ring(const Painter& paint, const BattleScene& scene) {
    const std::uint32_t help = help_line_addresses[checked_index(scene.menu.selected_cell, 8)];
    draw_message_band(paint.hud, paint.glyphs, disc_string(paint.hud, help), false);
    const MenuColumnContext context{scene, paint.hud, paint.glyphs, command_label_addresses};
    const bool back_first = menu_column_place(scene, 1).depth < menu_column_place(scene, 0).depth;
    draw_menu_column(context, back_first ? 1 : 0);
    draw_menu_column(context, back_first ? 0 : 1);
    // Leaves the glyph texture at full alpha and untinted for the text drawn after the ring.
    platform::check_sdl(SDL_SetTextureAlphaMod(paint.glyphs, 255));
    platform::check_sdl(SDL_SetTextureColorMod(paint.glyphs, 255, 255, 255));
}

// Lists the choosing pilot's weapons with attack and EN cost on a panel sized to their count.
void draw_weapon_list(const Painter& paint, const BattleScene& scene) {
    const field::BattleSetup& setup = scene.setup;
    draw_message_band(paint.hud, paint.glyphs, disc_string(paint.hud, help_line_addresses[0]), false);
    const std::size_t p = checked_index(scene.pilot, pilot_count);
    const std::int32_t n = setup.weapon_counts[p];
    // The list holds six weapons: a longer count fails here, before its
    // panel would reach far below the screen.
    if (n > static_cast<std::int32_t>(weapon_slots)) platform::throw_array_subscript();
    // The panel grows by 23 per row past two. A count of 4 gives rows 2, an outer box 121 high and
    // an inner one 117 high; a count of 0 or below gives rows -2 and an outer box 29 high.
    const float rows = static_cast<float>(std::max(n, 0) - 2);
    paint.fill(7, 178, 259, 23 * rows + 75, 0xFF8B3F22u);
    paint.shade(9, 180, 255, 23 * rows + 71, 0xEB462817u, 0xEB7C4616u);
    paint.text(16, 183, disc_string(paint.hud, command_label_addresses[0]), yellow);
    paint.text(181, 183, "ATK   EN", yellow);

    const field::UnitStatus& unit = setup_pilot_unit(setup, scene.pilot);
    const field::StatBlock& stats = pilot_stats(setup, scene.pilot);
    // Row j sits at 206 + 23j, and the cursor row's bar takes the cursor colour.
    for (std::int32_t j = 0; j < n; ++j) {
        const float y = 206.0f + 23.0f * static_cast<float>(j);
        paint.fill(11, y, 251, 19, j == scene.list_cursor ? cursor_bar : plain_bar);
        const field::WeaponEntry& weapon = setup_weapon_entry(setup, scene.pilot, j);
        // Items 412 to 445 with a hit value of 0 are greyed whatever the EN.
        const bool dud = weapon.item >= 412 && weapon.item <= 445 && weapon.hit == 0;
        const bool usable = weapon.en_cost <= unit.en && !dud;
        // Classes below 5 add melee attack and skill, the others ranged ones; the sum with the
        // weapon's power is taken in 64 bits.
        const bool close = weapon.weapon_class < 5;
        const std::int64_t skill = close ? std::int64_t{stats.melee_attack} + stats.melee_skill
                                         : std::int64_t{stats.ranged_attack} + stats.ranged_skill;
        const std::int64_t attack = skill + weapon.power;
        paint.text(16, y + 1, weapon.name, usable ? white : greyed);
        paint.text(181, y + 1, fmt::format("{}", attack), white);
        paint.text(236, y + 1, fmt::format("{}", weapon.en_cost), yellow);
    }
}

// The band names the weapon under the list cursor, with a selection hint when several enemies
// stand. The reticle is centred on the focused enemy's point lifted by 6 and a 64 by 20 plate sits
// above it. The name is centred on the plate at 4 pixels per character, half the 8-pixel glyph.
void draw_target_cursor(const Painter& paint, const BattleScene& scene, const FieldCamera& camera,
                        const platform::Vector3& enemy_point) {
    const field::BattleSetup& setup = scene.setup;
    std::string band = setup_weapon_entry(setup, scene.pilot, scene.list_cursor).name;
    if (!single_foe(scene)) band += "    Left / Right to select target";
    draw_message_band(paint.hud, paint.glyphs, band, true);
    const SDL_FPoint p = project_battle_point(camera, enemy_point, 6);
    draw_battle_hud_slot(paint.hud, 54, {0, 0, 46, 46}, p.x - 23, p.y - 23, 255, SDL_FLIP_NONE);
    draw_battle_hud_slot(paint.hud, 55, {0, 0, 64, 20}, p.x - 32, p.y - 44, 255, SDL_FLIP_NONE);
    const std::string& name = setup.enemies[checked_index(focused_enemy(scene), enemy_slots)].name;
    paint.text(p.x - 4.0f * static_cast<float>(name.size()), p.y - 42, name, white);
}

// Example: record 3 starts at 720214; its first u16 plus 52 is the texture slot, and the rectangle
// comes from the i16s after it.
void draw_amount_glyph(const BattleHudTextures& hud, std::uint64_t record, float x, float y,
                       std::uint8_t alpha) {
    const std::uint64_t at = amount_glyphs + 10 * record;
    const std::int64_t slot = std::int64_t{battle_hud_u16(hud, at)} + 52;
    draw_battle_hud_slot(hud, slot, battle_hud_rect(hud, at), x, y, alpha, SDL_FLIP_NONE);
}

// Shows the current action from the turn result's timeline: its band text and, for one second
// after its number time, the amount or a miss rising over its target.
void draw_playback(const Painter& paint, const BattleScene& scene, const FieldCamera& camera,
                   const platform::Vector3& pilot_point, const platform::Vector3& enemy_point) {
    const BattleAction& action = platform::checked_at(scene.turn_result.actions, scene.action_index);
    // t is negative before the action's number time, and the band then shows the action's label.
    const float t = scene.clock - action_number_time(action);
    // Kinds 4 and 5 with no item only show their label and never a number.
    const bool idle = action.item == empty_id && (action.kind == 4 || action.kind == 5);
    const bool kit = is_kit_action(action);
    const bool miss = !kit && action.kind == 12;
    // The amount is widened before its absolute value is taken, so even the lowest 32-bit value
    // prints without a sign.
    const std::string amount = fmt::format("{}", std::llabs(std::int64_t{action.amount}));
    if (idle || t < 0) {
        draw_message_band(paint.hud, paint.glyphs, action.label, true);
    } else if (kit) {
        draw_message_band(paint.hud, paint.glyphs, "HP restored  " + amount, true);
    } else if (miss) {
        draw_message_band(paint.hud, paint.glyphs, "Miss", true);
    } else {
        const std::string wording = disc_string(paint.hud, damage_before_address) + amount +
                                    disc_string(paint.hud, damage_after_address);
        draw_message_band(paint.hud, paint.glyphs, wording, true);
    }
    // Because the range test is negated, a NaN time also stops here.
    if (idle || !(t >= 0.0f && t < 1.0f)) return;

    // The number rises over the pilot's point when the target is a pilot position, else over the
    // enemy's.
    const platform::Vector3& anchor = is_pilot_position(action.target) ? pilot_point : enemy_point;
    const SDL_FPoint p = project_battle_point(camera, anchor, 11);
    // Opaque until t reaches 0.75, then fading in a straight line: t = 0.875 gives 0.5 × 255, cut
    // to 127.
    const auto alpha =
        static_cast<std::uint8_t>(static_cast<int>(std::min((1.0f - t) * 4.0f, 1.0f) * 255.0f));
    // The number rises 22 × sin(2.6t) above its start: it is highest near t 0.6 and back to about
    // 11 above the start at t 1.
    const float y = p.y - 9.0f - 22.0f * std::sin(2.6f * t);
    if (miss) {
        draw_amount_glyph(paint.hud, miss_glyph, p.x - 28.5f, y, alpha);
        return;
    }
    // Digits stand 14 apart and the run starts 7 per digit plus 2 to the left: for "123" the
    // glyphs sit at p.x - 23, p.x - 9 and p.x + 5.
    float x = p.x - (7.0f * static_cast<float>(amount.size()) + 2.0f);
    for (const char digit : amount) {
        draw_amount_glyph(paint.hud, static_cast<std::uint64_t>(digit - '0'), x, y, alpha);
        x += 14.0f;
    }
}

// Phase 5 chooses a kit from two rows (repair, regeneration). Phase 6 chooses the pilot to use it
// on; there the kit is the list cursor and the row cursor is the target pilot.
void draw_kit_lists(const Painter& paint, std::string_view leader_name, const BattleScene& scene) {
    const field::BattleSetup& setup = scene.setup;
    const bool choosing_kit = scene.phase == 5;
    draw_message_band(paint.hud, paint.glyphs, choosing_kit ? "Select an item" : "Choose a Vectorframe",
                      true);
    // The guest's third row needs the taller 98 panel; otherwise 75 holds two rows.
    const float height = !choosing_kit && guest_present(setup) ? 98.0f : 75.0f;
    paint.fill(7, 178, 274, height, list_ground);
    const std::int32_t chosen_kit = scene.list_cursor;
    // In phase 6 the heading names the chosen kit: cursor 1 is the regeneration kit, any other
    // value the repair kit.
    paint.text(16, 183, choosing_kit ? "Item" : chosen_kit == 1 ? "Regeneration Kit" : "Repair Kit", yellow);

    const std::int32_t rows = choosing_kit ? 2 : 3;
    const std::int32_t cursor = choosing_kit ? scene.list_cursor : scene.target_pilot;
    for (std::int32_t i = 0; i < rows; ++i) {
        // An absent pilot is skipped but keeps its row's place, so the rows do not close up here.
        if (!choosing_kit && !pilot_present(setup, i)) continue;
        const float y = 206.0f + 23.0f * static_cast<float>(i);
        if (i == cursor) paint.fill(11, y, 265, 19, cursor_bar);
        bool usable = false;
        if (choosing_kit) {
            // A kit is usable while any are left and it can be used on at least one of the three
            // pilots.
            usable = kits_left(scene, i) > 0 &&
                     (kit_usable_on(scene, i, 0) || kit_usable_on(scene, i, 1) || kit_usable_on(scene, i, 2));
        } else {
            usable = kit_usable_on(scene, chosen_kit, i);
        }
        const std::uint32_t colour = usable ? white : greyed;
        if (choosing_kit) {
            paint.text(16, y + 1, i == 0 ? "Repair Kit" : "Regeneration Kit", colour);
            paint.text(185, y + 1, fmt::format("{}", kits_left(scene, i)), colour);
        } else {
            paint.text(16, y + 1, pilot_name(setup, leader_name, i), colour);
            paint.text(185, y + 1, fmt::format("HP {}", setup_pilot_unit(setup, i).hp), colour);
        }
    }
}

// Phase 7 lists the choosing pilot's techniques; phase 8 heads with the chosen technique and lists
// the present pilots as targets.
void draw_technique_lists(const Painter& paint, std::string_view leader_name, const BattleScene& scene) {
    const field::BattleSetup& setup = scene.setup;
    const bool choosing_technique = scene.phase == 7;
    draw_message_band(paint.hud, paint.glyphs,
                      choosing_technique ? "Select a technique" : "Choose a Vectorframe", true);
    paint.fill(7, 178, 274, 98, list_ground);
    const std::vector<field::TechniqueEntry>& techniques =
        setup.techniques[checked_index(scene.pilot, pilot_count)];

    if (choosing_technique) {
        paint.text(16, 183, "Technique", yellow);
        const field::UnitStatus& unit = setup_pilot_unit(setup, scene.pilot);
        for (std::size_t i = 0; i < techniques.size(); ++i) {
            const field::TechniqueEntry& technique = techniques[i];
            const float y = 206.0f + 23.0f * static_cast<float>(i);
            if (static_cast<std::int64_t>(i) == scene.list_cursor) paint.fill(11, y, 265, 19, cursor_bar);
            // A technique needs nonzero EN and enough TP; the EN cost text is fixed at 1.
            const bool usable = unit.en != 0 && unit.tp >= technique.tp_cost;
            const std::uint32_t colour = usable ? white : greyed;
            paint.text(16, y + 1, technique.name, colour);
            paint.text(165, y + 1, fmt::format("{} TP  1 EN", technique.tp_cost), colour);
        }
        return;
    }

    // A negative cursor raises the same vector fault as one past the list's end, before the cast
    // could wrap it to a huge index.
    if (scene.list_cursor < 0) platform::throw_vector_subscript();
    const auto chosen = static_cast<std::size_t>(scene.list_cursor);
    paint.text(16, 183, platform::checked_at(techniques, chosen).name, yellow);
    // Absent pilots take no row: the list closes up.
    std::int32_t row = 0;
    for (std::int32_t pilot = 0; pilot < static_cast<std::int32_t>(pilot_count); ++pilot) {
        if (!pilot_present(setup, pilot)) continue;
        const float y = 206.0f + 23.0f * static_cast<float>(row);
        // The cursor is matched against the pilot index, not the row.
        if (pilot == scene.target_pilot) paint.fill(11, y, 265, 19, cursor_bar);
        const field::UnitStatus& unit = setup_pilot_unit(setup, pilot);
        const std::uint32_t colour = unit.hp > 0 ? white : greyed;
        paint.text(16, y + 1, pilot_name(setup, leader_name, pilot), colour);
        paint.text(165, y + 1, fmt::format("HP {}", unit.hp), colour);
        ++row;
    }
}

}  // namespace

// Lifts the point on y and takes it into view space. The depth is floored at the camera's near
// distance so points at or behind the eye do not flip. The result is scaled by focal / depth
// around the console centre (256, 224), with y stretched by 448 / 384. Example: right 1 and up 1
// at a depth equal to focal give (257, about 222.8).
SDL_FPoint project_battle_point(const FieldCamera& camera, const platform::Vector3& point, float lift) {
    const ViewPoint v = view_point(view_angles(camera), camera.eye, {point.x, point.y + lift, point.z});
    const float depth = std::max(v.depth, camera.near);
    const float x = v.right * camera.focal / depth + 256.0f;
    const float y = 224.0f - v.up * camera.focal / depth * 448.0f / 384.0f;
    return {hold(x, -40.0f, 552.0f), hold(y, 94.0f, 379.0f)};
}

// The band covers console rows 11 to 45 across the whole canvas, with thin lines at rows 13 and
// 42; the text follows at row 17 in 9 by 22 glyphs.
void draw_message_band(const BattleHudTextures& hud, SDL_Texture* glyphs, std::string_view text,
                       bool centred) {
    const auto across = [&](float y, float height, std::uint32_t colour) {
        fill_battle_rect(
            hud,
            {0, y * platform::console_scale_y, platform::canvas_width, height * platform::console_scale_y},
            colour);
    };
    across(11, 34, 0x9A000000u);
    across(13, 1, 0x6CA58E6Au);  // (106, 142, 165, 108)
    across(42, 1, 0x6CA58E6Au);

    // Only the first tag counts. The tag is the text after its '>' up to the next '<',
    // right-aligned to end at 496: for "Hi<CL=2>Ana" it is "Ana" at x 469 and the line becomes
    // "Hi". A tag without '>' shows nothing but still cuts the line.
    const std::size_t tag_start = text.find("<CL=");
    if (tag_start != std::string_view::npos) {
        const std::size_t close = text.find('>', tag_start);
        std::string_view tag;
        if (close != std::string_view::npos) {
            tag = text.substr(close + 1);
            tag = tag.substr(0, tag.find('<'));
        }
        draw_text(glyphs, hud.renderer, hud.scratch, 496.0f - 9.0f * static_cast<float>(tag.size()), 17, tag,
                  yellow, 9, 22);
        text = text.substr(0, tag_start);
    }
    // Centring takes half of the 9-pixel glyph per character: a 10-character line starts at 211.
    const float x = centred ? 256.0f - 4.5f * static_cast<float>(text.size()) : 16.0f;
    draw_text(glyphs, hud.renderer, hud.scratch, x, 17, text, white, 9, 22);
}

void draw_battle_overlay(const BattleHudTextures& hud, SDL_Texture* glyphs, std::string_view leader_name,
                         const BattleScene& scene, const FieldCamera& camera,
                         const platform::Vector3& pilot_point, const platform::Vector3& enemy_point) {
    const Painter paint{hud, glyphs};
    // The fills and gradients below blend over the arena.
    platform::check_sdl(SDL_SetRenderDrawBlendMode(hud.renderer, SDL_BLENDMODE_BLEND));
    if (battle_won(scene)) {
        draw_victory(paint, leader_name, scene);
        return;
    }

    const field::BattleSetup& setup = scene.setup;
    // The choosing pilot's name only shows in phases 0 to 2, and only when the party has more than
    // the leader.
    if (scene.phase >= 0 && scene.phase <= 2 && (has_second_member(setup) || guest_present(setup)))
        paint.text(14, 58, pilot_name(setup, leader_name, scene.pilot), yellow);
    // Playback (phase 3) draws no enemy box.
    if (scene.phase != 3) draw_enemy_box(paint, scene);

    switch (scene.phase) {
        case 0:
            draw_command_ring(paint, scene);
            break;
        case 1:
            draw_weapon_list(paint, scene);
            break;
        case 2:
            draw_target_cursor(paint, scene, camera, enemy_point);
            break;
        case 3:
            draw_playback(paint, scene, camera, pilot_point, enemy_point);
            break;
        case 4:
            draw_message_band(
                hud, glyphs,
                party_defeated(scene) ? "Defeat    Confirm to retry" : "Confirm for next command", true);
            break;
        case 5:
        case 6:
            draw_kit_lists(paint, leader_name, scene);
            break;
        case 7:
        case 8:
            draw_technique_lists(paint, leader_name, scene);
            break;
        default:
            break;
    }
}
