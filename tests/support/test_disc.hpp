#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/dev_disc_writer.hpp"
#include "support/disc_writer.hpp"
#include "support/effect_bank_writer.hpp"
#include "support/glbdata_writer.hpp"
#include "support/movie_writer.hpp"
#include "support/rgba.hpp"

namespace test_support {

class Entry2Writer;

// Archive entry 5 holding the option tables: the seven value counts at byte
// 221,056 and the seven defaults at byte 221,072; every other byte zero.
std::vector<std::uint8_t> option_tables_entry(const std::array<std::uint8_t, 7>& counts = {3, 4, 4, 4, 2, 2,
                                                                                           2},
                                              const std::array<std::uint8_t, 7>& defaults = {1, 0, 0, 0, 1, 1,
                                                                                             0});

// Entry 5 of the test disc: the option tables of `option_tables_entry` and
// the camp menu's top-menu texts, its six entries pooled and the help text of
// each cursor at its own offset (the help of cursor 1 has 16 bytes before
// the next text begins).
inline constexpr std::array<const char*, 6> test_top_menu{"Items",  "Skills", "Parts",
                                                          "Status", "Order",  "Options"};
inline constexpr std::array<std::uint64_t, 6> test_top_menu_help_offsets{304'328, 304'312, 304'264,
                                                                         303'944, 303'536, 303'376};
inline constexpr std::array<const char*, 6> test_top_menu_help{
    "Use an item.", "Not available.", "Fit parts.", "Check status.", "Set the order.", "Change options."};
std::vector<std::uint8_t> test_camp_layout();

// "game.cfg" holding these option values: "VFCONFIG1", a blank, one digit per
// option, a line end.
std::string game_cfg_text(const std::array<std::uint8_t, 7>& values);

// A font page of the test disc: 256 x 256 at depth 4, a frame of colour 2
// round the edge and a 16 x 16 grid of cells, each with a block of colour 1
// whose size varies with the cell; colour 0 is fully clear.
std::vector<std::uint8_t> test_font_page(std::uint32_t seed);

// The colours of the test font pages.
inline constexpr std::array<std::uint8_t, 4> test_font_clear{0, 0, 0, 0};
inline constexpr std::array<std::uint8_t, 4> test_font_ink{250, 250, 250, 255};
inline constexpr std::array<std::uint8_t, 4> test_font_frame{255, 160, 0, 255};

// The decoded bytes of the test disc's fonts: 0 for entry 12, 1 for entry 13.
std::vector<std::uint8_t> test_font(int index);

// The test disc's opening movie: 16 frames of 64 x 48 at 25 a second with a
// fifth of a second of 48 kHz stereo ADX audio.
MovieWriter test_movie();

// A palette image of one colour.
std::vector<std::uint8_t> flat_picture(std::uint32_t width, std::uint32_t height, const Rgba& colour);

// The menu pictures of the test disc, each one flat colour: the name entry's
// backdrop (entry 450, 512 x 448), its portrait (member 0 of the container in
// entry 490, 64 x 64) and the memory-card background (member 0 of the container
// in entry 25737, 512 x 448), half clear so that what lies under it shows.
inline constexpr Rgba test_backdrop_colour{40, 80, 120, 255};
inline constexpr Rgba test_portrait_colour{200, 60, 30, 255};
inline constexpr Rgba test_card_background_colour{30, 110, 70, 128};

// The title pictures (entry 25752, an MRG container of ten palette images),
// each made of an upper and a lower half of flat colour: the menu pictures 6
// to 9 hold their two rows one above the other, 128 x 64 (picture 8, the
// marker, 32 x 64); the prompt and its glow (4 and 5) are 256 x 32, the
// background (3) 512 x 448 (or `background_height` rows) and pictures 0 to 2
// 8 x 8. Only the menu pictures' halves differ. The prompt, its glow and the
// menu pictures carry their words, one line for each 32-row band, in the
// 8x8 face at twice its size and a colour of their own: the prompt and its
// glow "Press Enter", the lit item (6), its highlight (7) and the unlit item
// (9) "Load Game" above "New Game", the marker (8) an arrow, each centred on
// its picture, the highlight's 8 pixels right of centre so that they fall on
// the lit item's where the title draws the two.
inline constexpr std::array<Rgba, 10> test_title_upper{{{10, 20, 30, 255},
                                                        {20, 30, 40, 255},
                                                        {30, 40, 50, 255},
                                                        {90, 40, 160, 255},
                                                        {220, 200, 40, 255},
                                                        {250, 250, 250, 255},
                                                        {200, 30, 30, 255},
                                                        {30, 200, 30, 255},
                                                        {30, 30, 200, 255},
                                                        {120, 120, 120, 255}}};
inline constexpr std::array<Rgba, 10> test_title_lower{{{10, 20, 30, 255},
                                                        {20, 30, 40, 255},
                                                        {30, 40, 50, 255},
                                                        {90, 40, 160, 255},
                                                        {220, 200, 40, 255},
                                                        {250, 250, 250, 255},
                                                        {160, 60, 20, 255},
                                                        {20, 160, 90, 255},
                                                        {90, 20, 160, 255},
                                                        {60, 60, 60, 255}}};
std::vector<std::uint8_t> test_title_entry(std::uint32_t background_height = 448);

// Entry 0 as far as the name entry reads it: three keyboard pages of 45 bytes
// at 101,976, 102,160 and 102,344 and zeros elsewhere. Page 0 is "A" to "Z",
// "0" to "9" and nine signs, page 1 the same in lower case, page 2 the 32
// signs of codes 33 to 126 (neither letters nor digits) in code order, the
// digits and three blanks, so that every key is a character of the glyph
// sheet.
std::array<std::string, 3> test_keyboard_pages();
std::vector<std::uint8_t> keyboard_table_entry();

// The test disc's game data: `battle_glbdata` (a leader and Drusk who can
// fight, enemies 1 to 4), with each guest k (1, 3, 4, 6, 7 and 8) at HP
// level 14 + 2 k, so that a guest's base HP is 410 + 40 k and tells the
// guests apart, and the world map's foe (enemy 4) built of the disc's rigid
// foe model alone (model directory index 268).
GlbdataWriter test_glbdata();

// The camp menu's pictures by archive entry: the 33 members of entry 449,
// then the 64 x 64 pictures and three-member status pictures of the other
// entries, each an MRG container. Tiny and one colour each: the picture that
// becomes camp texture k is k + 1 pixels wide and 1 high. (Not on the test
// disc, whose entry 490 is the name entry's portrait.)
std::map<std::int32_t, std::vector<std::uint8_t>> camp_picture_entries();

// A short conversation: a script file (entry 25591) whose message table holds
// message 266 ("Vell": two records, "Hold still." and "Again."), 267 ("Orin":
// "Why?") and the choice 268 ("Now?", answers "Yes" and "No").
inline constexpr std::uint32_t test_conversation_file = 25591;
std::vector<std::uint8_t> test_conversation();

// The field module's map names on the test disc: map 12 is town 17515
// ("T_town"), map 40 mining-base room 17985 ("M_base").
std::vector<MapName> test_map_names();

// The camera module's records on the test disc: the four shots of the battle
// module (`battle_module`), byte for byte the same records.
std::vector<ShotRecord> test_camera_shots();

// The test disc's sound effects (entries 17127 and 17128, stored raw): ids
// 252 to 317, each 56 PS-ADPCM samples at 22,050 Hz of a falling square wave
// whose period shortens with the id, but for the six the audio self-test
// expects silent (`test_silent_effects`), which hold zeros.
inline constexpr std::array<std::int32_t, 6> test_silent_effects{272, 279, 285, 288, 289, 294};
EffectBankWriter test_effect_bank();

// The music tracks of the test disc and their ADX entries: tracks 1 and 2
// (entries 100 and 101, the developer runs' and the opening cinemas'), the
// title's 41, the rooms' 22 and 53, the world map's 45, the battle kinds' 29
// to 37 and the battle results' 37 to 39 (entries 100 + track). Each is a
// thirtieth of a second of 48 kHz stereo tone (`test_tone`) whose period
// grows with the track, looping whole.
std::map<std::uint16_t, std::uint16_t> test_music_tracks();
// The sound module (entry 10) with the table of `test_music_tracks`.
Snr1Writer test_sound_module();
// The ADX entries of `test_music_tracks`, stored raw.
std::map<std::int64_t, std::vector<std::uint8_t>> test_music_entries();

// The battle module of the test disc: `battle_module`, with the sixth status
// picture in slot 78 (the party panels' strip) instead of 65, the panels'
// digit 5 drawn from slot 60, which the first status picture fills, and the
// enemy slots k at (-10 + 12 k, 0, -30), beyond the party in the arena
// battles' view.
Snr1Writer test_battle_module();

// The battle table in the test disc's entry 2: battle kind k (0 to 8) wipes
// with switch k % 6 and plays music track 29 + k.
void test_battle_table(Entry2Writer& entry2);

// The disc the game's end-to-end runs use, as far as the game reads it so
// far: the option tables with the camp menu's top-menu texts (entry 5,
// `test_camp_layout`), the sound module and music (entry 10,
// `test_sound_module`, `test_music_entries`), the effect bank
// (`test_effect_bank`), the field module (entry 8, `test_map_names`) and the camera module
// (entry 9, `test_camera_shots`) of the developer tools, and the two fonts (entry 12 with two pages,
// entry 13 with three), the keyboard table (entry 0) and the menu pictures
// above, all SD0-encoded, the opening movie (entry 25753, stored raw), and
// the event state's files: the battle module (entry 4, `test_battle_module`), the
// game data (entry 14, `test_glbdata`), the release check (18930), the opening's scripts,
// messages and first battle map (`opening_files`: 17152, 17221 to 17223,
// 17282, 19047, 25469, 25543), the item messages with the opening chest's receipt (25470,
// `opening_item_messages`),
// two field rooms that load, town 17515 and mining-base room 17985, with the
// Vectorframe (`test_disc_rooms`), the story scenes of cinemas 0 to 3 and the
// staged shot of cinema 9 (`scene_disc_entries`) with the scene audio of
// cinemas 0 to 3 (`scene_voice_entries`, stored raw), the shop town 17529 and the
// inn town 17501 with their executable records (`shop_towns`,
// `test_shop_tables`), the battle arenas 42, 1 and 7 (`arena_entries`; arena 1
// serves the developer battles' option 1, arena 7 the world map's battles,
// whose floor is all region 7), the world map (`world_entries`) and the two door rooms
// 17987 and 17989 (`door_rooms`), where a new game begins (the opening
// transfer to room 1, with its chest and save point, `opening_room_entries`),
// the leash radius's event file 17133 (`leash_event_file`) and, on the world
// map, encounters that fire at the first step (`firing_world_encounters`), the dungeon maps 17953 to 18815
// whose cameras the self-test checks (`dungeon_map_fillers` round the rooms placed there, and the six 4-byte
// `dungeon_map_placeholders`); entry 2 is one image that holds
// the tables of the rooms, the scenes and the towns. The executable also holds the screen-wipe tables of
// switches 0 to 5 (`test_swef_tables`), the title pictures (entry 25752, `test_title_entry`) and the short
// conversation of `test_conversation`.
// What it shows on screen is `shown_world.hpp`'s: room 1, rooms 17515 and 17985, the world map's
// section 0 (round its arrival, under a camera that follows 32 units behind) and the arenas stand on
// checkered floors; the two Vectorframes, the town's figures (19784, 19786, 19788) and the foe (entries
// 16130 and 16131, model directory index 268) are painted models of boxes in the places of the plain ones.
DiscWriter test_disc();

// The test disc with three story battles to fight, for the self-test's arena
// battles. The rooms stand on the dungeon rooms' floor, whose records carry
// region 0 (which counts as 1), and hold one trigger circle at (20, 0, 20),
// radius 6 (its record's 4 and the room's contact radius 2); each room
// container's last member, its 16th, is the ENC block the battle's enemies
// are read from, and entry 2's trigger table pairs the trigger with its
// encounter.
// - Mining-base room 17993 (MAP record marker 1 at the origin): battle 1321,
//   encounter 517, the test disc's drone (enemy 1) alone in the middle slot.
// - Vault room 18653 (the same marker), whose first floor is region 46:
//   battle 1768, encounter 761, four of enemy 35 round one of enemy 36 in the
//   middle. Enemy 35 has 290 HP, enemy 36 740; each fights as the drone does
//   but hits far harder and barely takes a hit, so the party loses; together
//   they give 375 credits (75 each) and 1,100 experience (200 each of 35,
//   300 of 36).
// - Arena room 18193 (the same marker), whose first floor is region 26:
//   battle 1503, encounter 607, five of enemy 37, which hits as hard as the
//   guards but has 5,000 HP and no defence, 100 credits and 50 experience
//   each; the disc then holds arena 22. (The event file 17146 that counts
//   the room's battles is the story's, for the test to add.)
// All else is `test_disc`.
inline constexpr std::uint32_t arena_battle_room = 18193;
inline constexpr std::uint16_t arena_battle = 1503;
inline constexpr std::uint32_t mine_battle_room = 17993;
inline constexpr std::uint16_t mine_battle = 1321;
inline constexpr std::uint32_t vault_battle_room = 18653;
inline constexpr std::uint16_t vault_battle = 1768;
DiscWriter story_battle_disc();

// Writes the test disc into a folder.
void write_test_disc(const std::filesystem::path& folder);

// The test disc as the self-test's new game begins on it: the opening
// transfer sends a new game to room 3 (`tutorial_room_entries`) and the init
// script queues the tutorial's three pages (`tutorial_opening_files`); all
// else is `test_disc`.
DiscWriter self_test_disc();
void write_self_test_disc(const std::filesystem::path& folder);

}  // namespace test_support
