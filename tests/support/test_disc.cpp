/*
 * Assembles the complete synthetic disc the game tests run on. Small builders make the option and
 * keyboard tables, fonts, title and camp pictures, conversation, camera, sound and battle data.
 * `build_test_disc` writes these as archive entries and fills one shared entry 2 with every table.
 * It then gathers the rooms, scenes, arenas, world map and shop towns into one map, rejecting any
 * number written twice with different bytes. Finally it lays out SD0-encoded entries, raw audio
 * and the executable's model directory in a `DiscWriter`. `test_disc`, `story_battle_disc` and
 * `self_test_disc` differ only in the two flags they pass.
 */
#include "support/test_disc.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "support/adx_writer.hpp"
#include "support/battle_data.hpp"
#include "support/battle_layout_writer.hpp"
#include "support/camp_layout_writer.hpp"
#include "support/dev_disc_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/glyph_sheet.hpp"
#include "support/hud_writer.hpp"
#include "support/message_writer.hpp"
#include "support/opening_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/room_encounter_writer.hpp"
#include "support/scene_writer.hpp"
#include "support/session_disc.hpp"
#include "support/shop_writer.hpp"
#include "support/shown_world.hpp"
#include "support/swef_writer.hpp"
#include "support/synthetic_room.hpp"
#include "support/world_writer.hpp"

namespace test_support {

namespace {

// The entry of the world map's section 0.
constexpr std::int64_t world_first_section = 17355 + 2000;

// The foe's rigid model (`shown_foe_entries`) and its model directory index,
// the first of the rigid models.
constexpr std::int64_t test_foe_model_entry = 16130;
// `test_glbdata` stores this index low byte first in the foe's model words, and `build_test_disc`
// maps it to entry 16130 in the executable's model directory.
constexpr std::uint16_t test_foe_directory_index = 268;

}  // namespace

std::vector<std::uint8_t> option_tables_entry(const std::array<std::uint8_t, 7>& counts,
                                              const std::array<std::uint8_t, 7>& defaults) {
    // The buffer is 221 072 + 16 = 221 088 zero bytes; only the seven counts at 221 056 and the
    // seven defaults at 221 072 are set.
    constexpr std::size_t counts_at = 221'056;
    constexpr std::size_t defaults_at = 221'072;
    std::vector<std::uint8_t> bytes(defaults_at + 16, 0);
    std::copy(counts.begin(), counts.end(), bytes.begin() + counts_at);
    std::copy(defaults.begin(), defaults.end(), bytes.begin() + defaults_at);
    return bytes;
}

std::string game_cfg_text(const std::array<std::uint8_t, 7>& values) {
    std::string text = "VFCONFIG1 ";
    // Each value becomes one character, '0' + value, so {1, 0, 2, ...} reads "VFCONFIG1 102..."
    // and the line ends with a newline.
    for (std::uint8_t value : values) text += static_cast<char>('0' + value);
    return text + "\n";
}

std::vector<std::uint8_t> test_font_page(std::uint32_t seed) {
    IndexedImage page;
    page.width = 256;
    page.height = 256;
    page.depth = 4;
    page.indices.assign(256 * 256, 0);
    for (std::uint32_t y = 0; y < 256; ++y) {
        for (std::uint32_t x = 0; x < 256; ++x) {
            std::uint8_t index = 0;
            // The page is a grid of 16 x 16 cells of 16 pixels each, and `cell` numbers them row
            // by row from 0 to 255.
            const std::uint32_t cell = (y / 16) * 16 + x / 16;
            const std::uint32_t block = 4 + (cell * 7 + seed * 3) % 9;  // 4 to 12 pixels
            // The outermost pixels take index 2, a one-pixel frame. Inside each cell, a square of
            // `block` pixels from offset 2 takes index 1. Example: cell 0 with seed 0 gives block
            // 4, columns and rows 2 to 5; cell 1 gives 4 + 7 = 11.
            if (x == 0 || y == 0 || x == 255 || y == 255) {
                index = 2;
            } else if (x % 16 >= 2 && x % 16 < 2 + block && y % 16 >= 2 && y % 16 < 2 + block) {
                index = 1;
            }
            page.indices[y * 256 + x] = index;
        }
    }
    // Only indices 0 to 2 occur, so the other 13 slots stay transparent black.
    page.palette.assign(16, Rgba{0, 0, 0, 0});
    page.palette[0] = test_font_clear;
    page.palette[1] = test_font_ink;
    page.palette[2] = test_font_frame;
    return page.bytes();
}

std::vector<std::uint8_t> test_font(int index) {
    if (index == 0) {
        // Font 0 has two generated pages with counts 1 and 1. Any other index gives the glyph page
        // and two generated pages, with counts 2 and 1.
        return FiFont{.pages = {test_font_page(0), test_font_page(1)}, .first_count = 1, .second_count = 1}
            .bytes();
    }
    return FiFont{.pages = {test_glyph_page(), test_font_page(3), test_font_page(4)},
                  .first_count = 2,
                  .second_count = 1}
        .bytes();
}

std::vector<std::uint8_t> flat_picture(std::uint32_t width, std::uint32_t height, const Rgba& colour) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    // All 256 palette slots hold `colour`, so the picture shows that colour whatever index its
    // pixels hold.
    image.palette.assign(256, colour);
    return image.bytes();
}

namespace {

// The words and their colour on each title picture.
constexpr std::array<std::array<std::string_view, 2>, 10> title_words{{{},
                                                                       {},
                                                                       {},
                                                                       {},
                                                                       {"Press Enter"},
                                                                       {"Press Enter"},
                                                                       {"Load Game", "New Game"},
                                                                       {"Load Game", "New Game"},
                                                                       {"<", "<"},
                                                                       {"Load Game", "New Game"}}};
// Becomes slot 2 of picture i's palette, the slot named by the pen's `ink` of 2.
constexpr std::array<Rgba, 10> title_ink{{{0, 0, 0, 255},
                                          {0, 0, 0, 255},
                                          {0, 0, 0, 255},
                                          {0, 0, 0, 255},
                                          {40, 30, 10, 255},
                                          {40, 30, 10, 255},
                                          {255, 255, 255, 255},
                                          {255, 255, 255, 255},
                                          {255, 255, 255, 255},
                                          {230, 230, 230, 255}}};

}  // namespace

std::vector<std::uint8_t> test_title_entry(std::uint32_t background_height) {
    // Ten pictures; only picture 3's height comes from the caller.
    const std::array<std::array<std::uint32_t, 2>, 10> sizes{{{8, 8},
                                                              {8, 8},
                                                              {8, 8},
                                                              {512, background_height},
                                                              {256, 32},
                                                              {256, 32},
                                                              {128, 64},
                                                              {128, 64},
                                                              {32, 64},
                                                              {128, 64}}};
    // The words stand in the middle of each 32-row band, 12 pixels a
    // character (the face's blank left column dropped), centred on the
    // picture; the highlight is drawn 8 pixels left of the lit item, so its
    // words lie 8 pixels further right to fall on the lit item's.
    constexpr FacePen pen{.scale_x = 2, .scale_y = 2, .first_column = 1, .advance = 6, .ink = 2};
    // Example: "Press Enter" is 11 characters of 6 x 2 = 12 pixels, 132 wide, so on a 256-wide
    // picture it starts at (256 - 132) / 2 = 62. "Load Game" on a 128-wide picture starts at 10.
    const auto centred = [&](std::uint32_t width, std::string_view word) {
        return (width - static_cast<std::uint32_t>(word.size()) * pen.advance * pen.scale_x) / 2;
    };
    MrgContainer container;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        IndexedImage image;
        image.width = sizes[i][0];
        image.height = sizes[i][1];
        image.depth = 4;
        image.indices.assign(std::size_t{image.width} * image.height, 0);
        // The upper half of the rows keeps index 0 and the lower half takes index 1, which the
        // palette below maps to the picture's upper and lower colours.
        std::fill(image.indices.begin() + std::size_t{image.width} * (image.height / 2), image.indices.end(),
                  1);
        const auto& words = title_words[i];
        // Only picture 7 is shifted right by 8.
        const std::uint32_t shift = i == 7 ? 8 : 0;
        for (std::size_t row = 0; row < words.size(); ++row) {
            const std::string_view word = words[row];
            // Row r's words start at y = 32r + 8, so the first word sits at 8 and the second at
            // 40.
            write_face_text(image, centred(image.width, word) + shift,
                            32 * static_cast<std::uint32_t>(row) + 8, word, pen);
        }
        image.palette.assign(16, test_title_upper[i]);
        image.palette[1] = test_title_lower[i];
        image.palette[2] = title_ink[i];
        container.members.push_back(image.bytes());
    }
    return container.bytes();
}

std::array<std::string, 3> test_keyboard_pages() {
    std::array<std::string, 3> pages;
    // Page 0 is A to Z, 0 to 9 and ".,-'!?&:/", 45 characters. Page 1 swaps in lower case and
    // reuses the rest from position 26.
    for (char c = 'A'; c <= 'Z'; ++c) {
        pages[0] += c;
        pages[1] += static_cast<char>(c - 'A' + 'a');
    }
    for (char c = '0'; c <= '9'; ++c) pages[0] += c;
    pages[0] += ".,-'!?&:/";
    pages[1] += pages[0].substr(26);
    // Of the 94 characters from '!' to '~', the 32 that are neither letters nor digits fill page
    // 2. Ten digits and three spaces then bring it to 45 as well.
    for (char c = '!'; c <= '~'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) pages[2] += c;
    }
    pages[2] += "0123456789   ";
    return pages;
}

std::vector<std::uint8_t> keyboard_table_entry() {
    constexpr std::array<std::size_t, 3> offsets{101'976, 102'160, 102'344};
    // Each page is 45 bytes and the pages start 184 bytes apart with zeros between, so the last
    // page ends the buffer at 102 344 + 45.
    std::vector<std::uint8_t> bytes(offsets[2] + 45, 0);
    const auto pages = test_keyboard_pages();
    for (std::size_t i = 0; i < 3; ++i)
        std::copy(pages[i].begin(), pages[i].end(), bytes.begin() + offsets[i]);
    return bytes;
}

std::map<std::int32_t, std::vector<std::uint8_t>> camp_picture_entries() {
    // `texture` runs on across all entries, so every picture in the map has a different width and
    // red level, from 1 up to 65.
    std::uint32_t texture = 0;
    auto next_pictures = [&](std::uint32_t count) {
        MrgContainer container;
        for (std::uint32_t i = 0; i < count; ++i) {
            ++texture;
            container.members.push_back(flat_picture(texture, 1, {std::uint8_t(texture), 0, 0, 255}));
        }
        return container.bytes();
    };
    std::map<std::int32_t, std::vector<std::uint8_t>> entries;
    entries[449] = next_pictures(33);
    // Order matters because the counter carries on: 490 gets picture 34, then 502 gets 35 to 37,
    // and so on. Entries from 502 up hold three pictures and the eight below 502 one each, so 33 +
    // 8 + 24 = 65 pictures in all.
    for (const std::int32_t entry :
         {490, 502, 504, 492, 510, 498, 503, 491, 505, 493, 506, 494, 509, 497, 508, 496}) {
        const bool status = entry >= 502;
        entries[entry] = next_pictures(status ? 3 : 1);
    }
    return entries;
}

std::vector<std::uint8_t> test_camp_layout() {
    CampLayoutWriter layout;
    // Copies each top-menu item, and each help text into the layout offset listed for it.
    for (std::uint32_t m = 0; m < test_top_menu.size(); ++m) layout.top_menu[m] = test_top_menu[m];
    for (std::size_t cursor = 0; cursor < test_top_menu_help.size(); ++cursor)
        layout.texts[test_top_menu_help_offsets[cursor]] = test_top_menu_help[cursor];
    return layout.bytes();
}

MovieWriter test_movie() {
    // 16 frames at 25 frames a second last 0.64 seconds.
    return MovieWriter{
        .width = 64, .height = 48, .frames = 16, .rate_num = 25, .rate_den = 1, .samples = 9600};
}

GlbdataWriter test_glbdata() {
    GlbdataWriter glbdata = battle_glbdata();
    // Each guest's HP level sets it apart from the others: with the guests'
    // main part (HP 100) a level is worth 20 HP over the parts' 130.
    for (auto& [k, character] : glbdata.characters) {
        // Characters 0 and 2 keep their levels; character 1 gets 16 and character 3 gets 20, each
        // two apart.
        if (k != 0 && k != 2) character.hp_level = static_cast<std::uint8_t>(14 + 2 * k);
    }
    // The world map's foe is the disc's rigid foe model, its only part: the
    // other five model words are 0xFFFF, no model.
    std::array<std::uint8_t, 12>& models = glbdata.enemy_units.at(world_encounter_foe).copied;
    models.fill(0xFF);
    // Low byte first: 268 is 0x010C, so the words start 0x0C, 0x01 and the other ten bytes stay
    // 0xFF.
    models[0] = test_foe_directory_index & 0xFF;
    models[1] = test_foe_directory_index >> 8;
    return glbdata;
}

Bytes test_conversation() {
    MessageTableWriter table;
    // Message 266 holds a header and two records, 267 a header and one, and 268 a question with
    // two answers. All three go into one event container.
    table.messages = {
        {266, CodedText().text("Vell").header().text("Hold still.").record_end().text("Again.").end()},
        {267, CodedText().text("Orin").header().text("Why?").end()},
        {268, CodedText().text("Now?").two_answers("Yes", "No").end()},
    };
    return event_container({table.bytes()});
}

std::vector<MapName> test_map_names() {
    // The town 17515 and the mining-base room 17985 that `test_disc_rooms` builds.
    return {{12, 17515, "T_town"}, {40, 17985, "M_base"}};
}

std::vector<ShotRecord> test_camera_shots() {
    std::vector<ShotRecord> shots;
    // Each shot sits at x equal to its index, so the four can be told apart by position.
    for (const std::uint32_t shot : {46u, 113u, 82u, 53u}) {
        shots.push_back({.index = shot,
                         .present = 800,
                         .frames = 30,
                         .position = {static_cast<float>(shot), 0, 0},
                         .rotation = {0, 0, 0, 1},
                         .fov = 90,
                         .near = 5,
                         .far = 3000});
    }
    return shots;
}

EffectBankWriter test_effect_bank() {
    constexpr std::size_t samples = 56;
    EffectBankWriter bank;
    // Ids 252 to 317 make 66 effects of 56 samples at 22050 Hz.
    for (std::int32_t id = 252; id <= 317; ++id) {
        std::vector<std::int16_t> wave(samples, 0);
        const bool silent = std::find(test_silent_effects.begin(), test_silent_effects.end(), id) !=
                            test_silent_effects.end();
        if (!silent) {
            // A square wave whose sign flips every period / 2 samples, fading by 120 a sample from
            // 8000 to 1400 at sample 55. Id 317 has period 4 and flips every 2 samples; id 252 has
            // period 4 + 65 / 4 = 20 and flips every 10. The half period is never below 2.
            const std::size_t period = 4 + static_cast<std::size_t>(317 - id) / 4;
            for (std::size_t i = 0; i < samples; ++i) {
                const int level = 8000 - static_cast<int>(i) * 120;
                wave[i] = static_cast<std::int16_t>(i / (period / 2) % 2 == 0 ? level : -level);
            }
        }
        // Silent ids keep all-zero waves but still take their place, so the effect at position p
        // is id 252 + p.
        bank.effects.push_back({adpcm_encode(wave), 22050});
    }
    return bank;
}

std::map<std::uint16_t, std::uint16_t> test_music_tracks() {
    // Tracks 1 and 2 play entries 100 and 101, and every other listed track t plays 100 + t; for
    // example, track 22 plays 122. That makes 17 tracks.
    std::map<std::uint16_t, std::uint16_t> tracks{{1, 100}, {2, 101}};
    for (const std::uint16_t track : {22, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 41, 45, 53})
        tracks[track] = static_cast<std::uint16_t>(100 + track);
    return tracks;
}

Snr1Writer test_sound_module() {
    // 73 slots, 0xFFFF wherever no track is set; the highest track, 53, fits.
    std::vector<std::uint16_t> table(73, 0xFFFF);
    for (const auto& [track, entry] : test_music_tracks()) table[track] = entry;
    return sound_module(table);
}

std::map<std::int64_t, Bytes> test_music_entries() {
    std::map<std::int64_t, Bytes> entries;
    for (const auto& [track, entry] : test_music_tracks()) {
        AdxWriter music;
        // The second argument, 20 + track, differs for every track.
        music.samples = test_tone(1600, 20 + track);
        entries[entry] = music.bytes();
    }
    return entries;
}

Snr1Writer test_battle_module() {
    Snr1Writer module = battle_module();
    write_battle_hud_slots(module, {60, 61, 62, 63, 64, 78});
    set_panel_digit_slot(module, 5, 60);
    // The enemy slots stand in a row 32 units beyond the party, in the view
    // of the arena battles' camera; slot 0, the world map's foe's, to the
    // left of the party, clear of the command menu.
    for (std::uint32_t k = 0; k < 5; ++k) {
        // Slot k stands at x = -10 + 12k, that is -10, 2, 14, 26 and 38, at z = -30. Each slot is
        // three floats, 12 bytes, stored as their raw bits.
        const float at[3] = {-10.0f + 12.0f * static_cast<float>(k), 0, -30};
        for (std::uint32_t c = 0; c < 3; ++c)
            module.u32(enemy_positions_offset + 12 * k + 4 * c, std::bit_cast<std::uint32_t>(at[c]));
    }
    return module;
}

void test_battle_table(Entry2Writer& entry2) {
    // Rows for kinds 0 to 8: the second value cycles 0 to 5 (kind 6 gives 0 again) and the third
    // runs 29 to 37.
    for (std::uint16_t kind = 0; kind <= 8; ++kind)
        entry2.battle_row(kind, static_cast<std::uint16_t>(kind % 6), static_cast<std::uint16_t>(29 + kind));
}

namespace {

// Where entry 2's trigger table begins: pairs of u16 trigger and u16
// encounter number.
constexpr std::uint64_t trigger_table_at = 566'584;
constexpr std::uint16_t mine_battle_encounter = 517;
constexpr std::uint16_t vault_battle_encounter = 761;
constexpr std::uint16_t arena_battle_encounter = 607;
constexpr std::uint16_t no_enemy = 0xFFFF;
using Formation = std::array<std::uint16_t, 5>;

// An arena of `arena_entries` on the disc's checkered floor.
std::map<std::int64_t, Bytes> shown_arena_entries(std::int32_t n) {
    std::map<std::int64_t, Bytes> entries = arena_entries(n, false);
    // Replaces the arena's entry 2n + 18816; n = 22 gives 18860.
    entries[2 * std::int64_t{n} + 18816] = shown_arena_container();
    return entries;
}

// The figures the disc shows: the painted Vectorframes, the town's walker
// figures (19786 and 19788) and its person (19784), in the places of the
// plain ones the rooms, the world map, the arenas and the scenes share.
std::map<std::int64_t, Bytes> shown_figure_entries() {
    std::map<std::int64_t, Bytes> entries = shown_vectorframe_entries(false);
    // The false set goes in first and keeps any number both sets share; the three town figures are
    // then set outright.
    entries.merge(shown_vectorframe_entries(true));
    entries[19784] = shown_actor_model(10, person_paint);
    entries[19786] = shown_actor_model(20, player_paint);
    entries[19788] = shown_actor_model(20, player_paint);
    return entries;
}

// A dungeon room of one battle circle, its encounter `encounter` fighting
// `enemies`; `floors` go before the room's own floor. Its minimap has the
// header and the variant that the room's number asks for.
std::map<std::int64_t, Bytes> story_battle_room(std::uint32_t room, const Bytes& minimap,
                                                std::uint16_t battle, std::uint16_t encounter,
                                                const Formation& enemies, const std::vector<Bytes>& floors) {
    NpcRecord circle;
    circle.code = battle;
    circle.interaction_radius = 4;
    circle.position = {20, 0, 20};
    NpcMember npc;
    npc.records = {circle};
    RoomEncounterBlock block;
    // The table holds encounters 0 to `encounter`, all empty but the last, which is the room's
    // own; encounter 517 gives 518 rows.
    block.encounters.assign(std::size_t{encounter} + 1, {no_enemy, no_enemy, no_enemy, no_enemy, no_enemy});
    block.encounters.back() = enemies;
    // A story battle reads its enemies from the room container's last
    // member, in a container of 16 members at least.
    std::vector<Bytes> extra = floors;
    // Cuts or pads `floors` to two members, so the list is 11 + 2 + 3 = 16 members and its last
    // filler becomes the encounter block.
    extra.resize(2, Bytes(4, 0));
    std::vector<Bytes> members = field_room_members(minimap, npc.bytes(), 2, extra);
    members.back() = block.bytes();
    MapRecord map;
    map.entry = room;
    map.markers = {{1, 0, 0, 0, 0}};
    MrgContainer container;
    container.members = std::move(members);
    // Only the MAP record and its container; these rooms bring no entry 2.
    return {{room, map.bytes()}, {std::int64_t{room} + 1, container.bytes()}};
}

std::map<std::int64_t, Bytes> story_battle_entries() {
    HitRecord vault_floor;
    vault_floor.id = 46;
    vault_floor.corners = {-50, -50, -50, 150, 150, -50};
    // Each minimap's variant comes from the room number less a base that differs by room, with
    // headers 244, 100 and 76.
    std::map<std::int64_t, Bytes> entries =
        story_battle_room(mine_battle_room, minimap_asset(244, (mine_battle_room - 17981) / 2), mine_battle,
                          mine_battle_encounter, {no_enemy, no_enemy, 1, no_enemy, no_enemy}, {});
    entries.merge(story_battle_room(vault_battle_room, minimap_asset(100, (vault_battle_room - 18647) / 2),
                                    vault_battle, vault_battle_encounter, {35, 35, 36, 35, 35},
                                    {HitMember{.records = {vault_floor}}.bytes()}));
    // The arena's floor copies the vault's triangle under id 26.
    HitRecord arena_floor = vault_floor;
    arena_floor.id = 26;
    entries.merge(story_battle_room(arena_battle_room, minimap_asset(76, (arena_battle_room - 18191) / 2),
                                    arena_battle, arena_battle_encounter, {37, 37, 37, 37, 37},
                                    {HitMember{.records = {arena_floor}}.bytes()}));
    for (auto& [entry, bytes] : shown_arena_entries(22)) {
        // Of arena 22 only entries 18859 and 18860 are kept, and `emplace` leaves any number the
        // rooms already hold unchanged.
        if (entry == 2 * 22 + 18815 || entry == 2 * 22 + 18816) entries.emplace(entry, std::move(bytes));
    }
    return entries;
}

// The vault's guards: the drone's rows, far stronger.
GlbdataWriter story_battle_glbdata() {
    GlbdataWriter g = test_glbdata();
    using Guard = std::array<std::uint16_t, 3>;  // enemy and unit row, HP, experience
    // Each guard copies enemy 1 and its unit row, then takes its own row, HP, experience and
    // attacks of 400. Guard 37 pays 100 credits and has defence 0; guards 35 and 36 pay 75 and
    // have defence 400.
    for (const auto& [id, hp, exp] : std::array<Guard, 3>{{{35, 290, 200}, {36, 740, 300}, {37, 5000, 50}}}) {
        g.enemies[id] = g.enemies.at(1);
        g.enemies[id].unit_row = id;
        g.enemies[id].exp = exp;
        g.enemies[id].credits = id == 37 ? 100 : 75;
        g.enemy_units[id] = g.enemy_units.at(1);
        g.enemy_units[id].hp = hp;
        g.enemy_units[id].melee_attack = 400;
        g.enemy_units[id].ranged_attack = 400;
        g.enemy_units[id].defence = id == 37 ? 0 : 400;
    }
    return g;
}

// With `tutorial` a new game begins as the self-test's needs it; with
// `story_battles` the disc holds `story_battle_disc`'s rooms and triggers.
DiscWriter build_test_disc(bool tutorial, bool story_battles = false) {
    DiscWriter disc;
    disc.archive.sd0_entry(test_conversation_file, test_conversation());
    disc.archive.sd0_entry(0, keyboard_table_entry());
    disc.archive.sd0_entry(25751, hud_overlay_pictures());
    for (const auto& [entry, bytes] : battle_hud_entries())
        disc.archive.sd0_entry(static_cast<std::uint32_t>(entry), bytes);
    // The camp menu's pieces and status pictures; its portraits are the battle
    // HUD's and entry 490.
    for (const auto& [entry, bytes] : camp_picture_entries()) {
        // Entry 490 from this map is skipped; it is written below with the portrait.
        if (entry == 449 || entry >= 502) disc.archive.sd0_entry(static_cast<std::uint32_t>(entry), bytes);
    }
    // Story battles take the strengthened guards; both variants start from `test_glbdata`.
    disc.archive.sd0_entry(14, (story_battles ? story_battle_glbdata() : test_glbdata()).bytes());
    const OpeningFiles opening = tutorial ? tutorial_opening_files() : opening_files();
    disc.archive.sd0_entry(17152, opening.event_script);
    disc.archive.sd0_entry(17221, opening.room_script);
    disc.archive.sd0_entry(17222, opening.after_battle_script);
    disc.archive.sd0_entry(17223, opening.stage4_script);
    disc.archive.sd0_entry(17282, opening.battle_script);
    disc.archive.sd0_entry(25469, opening.battle_messages);
    disc.archive.sd0_entry(25470, opening_item_messages());
    disc.archive.sd0_entry(25543, opening.event_messages);
    disc.archive.sd0_entry(18930, release_check_map());
    disc.archive.sd0_entry(19047, opening.first_battle_map);
    disc.archive.sd0_entry(5, test_camp_layout());
    disc.archive.sd0_entry(10, test_sound_module().bytes());
    const EffectBankWriter bank = test_effect_bank();
    disc.archive.entry(17127, bank.header());
    disc.archive.entry(17128, bank.body());
    disc.archive.sd0_entry(8, field_module(test_map_names()).bytes());
    disc.archive.sd0_entry(9, camera_module(test_camera_shots()).bytes());
    disc.archive.sd0_entry(12, test_font(0));
    disc.archive.sd0_entry(13, test_font(1));
    disc.archive.sd0_entry(450, flat_picture(512, 448, test_backdrop_colour));
    disc.archive.sd0_entry(490,
                           MrgContainer{.members = {flat_picture(64, 64, test_portrait_colour)}}.bytes());
    disc.archive.sd0_entry(
        25737, MrgContainer{.members = {flat_picture(512, 448, test_card_background_colour)}}.bytes());
    disc.archive.entry(25753, test_movie().bytes());
    disc.archive.sd0_entry(25752, test_title_entry());
    // One entry 2 serves the rooms and the scenes: the scenes' tables are
    // written first and the rooms write theirs over the same image.
    Entry2Writer entry2;
    scene_disc_tables(entry2);
    staged_scene_tables(entry2);
    test_hud_table().write(entry2);
    test_battle_table(entry2);
    shop_town_tables(entry2);
    opening_room_tables(entry2);
    if (tutorial) tutorial_room_tables(entry2);
    if (story_battles) {
        // Three pairs of u16 trigger and encounter, four bytes apart: mine at 566 584, vault at
        // 566 588, arena at 566 592.
        entry2.u16(trigger_table_at, mine_battle).u16(trigger_table_at + 2, mine_battle_encounter);
        entry2.u16(trigger_table_at + 4, vault_battle).u16(trigger_table_at + 6, vault_battle_encounter);
        entry2.u16(trigger_table_at + 8, arena_battle).u16(trigger_table_at + 10, arena_battle_encounter);
    }
    // The rooms copy `entry2` as it stands now, with every table above already written.
    std::map<std::int64_t, Bytes> entries = test_disc_rooms(entry2);
    // The world map's camera follows the player closer than the plain
    // record's, so that the player's figure shows.
    WorldMapRecord world_record = world_map_record();
    world_record.camera.position = {0, 16, -32};
    std::map<std::int64_t, Bytes> world = world_entries(world_record, 1, 1, firing_world_encounters());
    // Section 0, where the world map's runs arrive, is drawn on a checkered
    // floor round the arrival marker.
    world[world_first_section] = world_section(0, 1, 1, floor_clump_model(3, 3));
    std::map<std::int64_t, Bytes> tutorial_room;
    if (tutorial) {
        tutorial_room = tutorial_room_entries(entry2);
        // Room 3's container is the entry the world map takes its three clips
        // from: its members 2 to 4 are those clips.
        world.erase(tutorial_room_container);
    }
    // The rooms, the scenes and the shop towns may share a model, never with
    // different bytes.
    for (const auto& more :
         {scene_disc_entries(), staged_scene_entries(), shown_arena_entries(42), shown_arena_entries(1),
          shown_arena_entries(7), shop_towns(entry2), opening_room_entries(entry2, tutorial), tutorial_room,
          std::map<std::int64_t, Bytes>{{17133, leash_event_file()}}, shown_foe_entries(test_foe_model_entry),
          world, story_battles ? story_battle_entries() : std::map<std::int64_t, Bytes>{}}) {
        for (const auto& [entry, bytes] : more) {
            // `emplace` keeps the first bytes for each number, and a later different value raises.
            // Entry 2 is exempt: the copy from `test_disc_rooms` stays.
            const auto [at, added] = entries.emplace(entry, bytes);
            if (entry != 2 && !added && at->second != bytes) {
                throw std::logic_error(fmt::format("test disc: entry {} written twice", entry));
            }
        }
    }
    // Assigned outright, so the painted figures replace plain ones without the duplicate check.
    for (auto& [entry, bytes] : shown_figure_entries()) entries[entry] = std::move(bytes);
    // Every arena reads the battle module; the disc's is its own.
    entries[4] = test_battle_module().bytes();
    // `merge` adds fillers only for numbers not yet present.
    entries.merge(dungeon_map_fillers(entries));
    for (const std::uint32_t entry : dungeon_map_placeholders)
        disc.archive.entry(entry, {0xDE, 0xAD, 0xBE, 0xEF});
    test_shop_tables().write_into(disc);
    // Every collected entry is written SD0-encoded, in ascending number.
    for (const auto& [entry, bytes] : entries)
        disc.archive.sd0_entry(static_cast<std::uint32_t>(entry), bytes);
    // Audio is read raw, never SD0-encoded.
    std::map<std::int64_t, Bytes> audio = scene_voice_entries();
    // Where scene voices and music share a number, the voice is kept.
    audio.merge(test_music_entries());
    for (const auto& [entry, bytes] : audio) {
        if (entries.contains(entry))
            throw std::logic_error(fmt::format("test disc: entry {} written twice", entry));
        disc.archive.entry(static_cast<std::uint32_t>(entry), bytes);
    }
    test_swef_tables().write_into(disc);
    std::map<std::uint16_t, std::uint16_t> directory = arena_directory();
    // Adds the foe's index 268 beside the arenas' models, mapped to entry 16130.
    directory[test_foe_directory_index] = static_cast<std::uint16_t>(test_foe_model_entry);
    disc.executable[model_directory_offset] = model_directory(directory);
    return disc;
}

}  // namespace

DiscWriter test_disc() {
    // The plain disc, with neither the tutorial opening nor the story battles.
    return build_test_disc(false);
}

DiscWriter story_battle_disc() {
    // The plain opening, plus the three story battle rooms, their triggers and the stronger
    // guards.
    return build_test_disc(false, true);
}

DiscWriter self_test_disc() {
    // The tutorial opening and its room, without story battles.
    return build_test_disc(true);
}

void write_test_disc(const std::filesystem::path& folder) {
    test_disc().write(folder);
}

void write_self_test_disc(const std::filesystem::path& folder) {
    self_test_disc().write(folder);
}

}  // namespace test_support
