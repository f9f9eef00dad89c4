#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/battle_controller.hpp"
#include "battle/setup_battle.hpp"
#include "media/game_audio.hpp"
#include "menus/camp_menu.hpp"
#include "menus/save_files.hpp"
#include "menus/shops.hpp"
#include "render/draw_frame.hpp"
#include "session/battle_start.hpp"
#include "session/session.hpp"
#include "session/session_keys.hpp"
#include "settings/option_tables.hpp"
#include "story/story_steps.hpp"
#include "support/battle_data.hpp"
#include "support/expect_error.hpp"
#include "support/frame_fixture.hpp"
#include "support/gl_required.hpp"
#include "support/room_builder.hpp"
#include "support/sdl_target.hpp"
#include "support/session_fixture.hpp"
#include "support/sound_log.hpp"
#include "support/story_file_builder.hpp"

namespace {

constexpr std::uint32_t keys_field_room = 3;  // neither a town nor the world map
constexpr std::uint32_t keys_town_room = 17515;
constexpr std::uint32_t keys_dungeon_room = 17953;
constexpr std::int32_t keys_field_music = 22;
constexpr std::int32_t keys_battle_music = 29;

// Every sound from 252 to 317 is heard.
constexpr std::size_t keys_all_effects = 66;

// A battle request for `battle` as the battle start queues it.
EventRecord keys_battle_request(BattleScene* battle) {
    EventRecord request;
    request.is_battle = true;
    request.battle_scene = battle;
    request.message_id = -2;
    return request;
}

EventRecord keys_page(std::int32_t message_id, const char* line) {
    EventRecord page;
    page.message_id = message_id;
    page.text = "Mira";
    page.pages = {line};
    return page;
}

// Party slots of a multi-foe battle: the leader and Drusk standing, no guest.
field::BattleSetup keys_two_pilot_setup() {
    field::BattleSetup setup;
    setup.mode = 3;
    setup.leader = {.id = 0, .tp = 0, .hp = 120};
    setup.member2 = {.id = 2, .tp = 0, .hp = 90};
    setup.enemy_units[0] = {.id = 7, .tp = 0, .hp = 40};
    setup.money = 500;
    setup.repair_kits = 3;
    setup.regen_kits = 1;
    return setup;
}

// A finished single-foe battle: won when the leader stands and the foe is
// down, lost when the leader is down and the foe stands.
BattleScene keys_finished_battle(bool won) {
    BattleScene battle;
    battle.setup.leader = {.id = 0, .tp = 0, .hp = 100};
    battle.phase = 4;
    battle.turn_result.units[0].hp = won ? 60 : 0;
    battle.turn_result.units[1].hp = won ? 0 : 25;
    return battle;
}

// The command-menu shortcuts: Tab Defend, q Charge, e the formation page.
struct KeysShortcutOptions {
    OptionValues saved = g_option_tables.current;
    KeysShortcutOptions() {
        g_option_tables.current[1] = 1;
        g_option_tables.current[2] = 2;
        g_option_tables.current[3] = 3;
    }
    ~KeysShortcutOptions() { g_option_tables.current = saved; }
    KeysShortcutOptions(const KeysShortcutOptions&) = delete;
    KeysShortcutOptions& operator=(const KeysShortcutOptions&) = delete;
};

class SessionKeys : public test_support::OnSessionDisc {
  protected:
    Session& open(std::uint32_t room = keys_field_room, bool self_test = false) {
        SessionStart start = fixture.start(disc_archive());
        start.self_test = self_test;
        Session& s = fixture.open(std::move(start), test_support::session_floor_room(room));
        for (const std::int32_t track : {keys_field_music, keys_battle_music, 37, 38, 39, 45})
            sounds.engine().music[track] = MusicTrack{{0}, 0, 1};
        return s;
    }

    // The session's battle, fought from the set-up and seed a retry keeps,
    // with its request at the front of the queue.
    void queue_session_battle(Session& s, const BattleScene& battle) {
        s.battle = battle;
        s.battle_setup = battle.setup;
        s.battle_seed = 777;
        s.field_music = keys_field_music;
        s.battle_music = keys_battle_music;
        s.events.queue.push_back(keys_battle_request(&s.battle));
    }

    test_support::SoundLog sounds{keys_all_effects};
    test_support::SessionFixture fixture;
};

// Escape leaves the session from the field, a battle waiting for input and a
// story page; everything that holds the keyboard over them only takes it as a
// cancel.
TEST_F(SessionKeys, EscapeEndsTheSessionOnlyWhereNothingCapturesIt) {
    struct Case {
        const char* name;
        std::uint32_t room;
        std::function<void(Session&)> arrange;
        bool ends;
        std::function<void(Session&)> check;
    };
    const std::vector<Case> cases{
        {"the field", keys_field_room, [](Session&) {}, true, [](Session& s) { EXPECT_FALSE(s.message); }},
        {"the session's battle", keys_field_room,
         [this](Session& s) { queue_session_battle(s, keys_finished_battle(false)); }, true,
         [](Session& s) {
             EXPECT_EQ(s.events.queue.size(), 1u);
             EXPECT_EQ(s.battle.phase, 4);
         }},
        {"the scripted battle", keys_field_room,
         [](Session& s) { s.events.queue.push_back(keys_battle_request(&s.events.battle)); }, true,
         [](Session& s) { EXPECT_EQ(s.events.queue.size(), 1u); }},
        {"a story page", keys_field_room,
         [](Session& s) { s.events.queue.push_back(keys_page(47, "Stay close.")); }, true,
         [](Session& s) { EXPECT_EQ(s.events.queue.size(), 1u); }},
        {"the save screen", keys_field_room, [](Session& s) { open_save_screen(s); }, false,
         [](Session& s) { EXPECT_EQ(s.save_screen.sub_state, 0); }},
        {"the party-slot page over a battle", keys_field_room,
         [](Session& s) {
             s.formation_from_battle = true;
             camp_menu(s).state = 8;
         },
         false,
         [](Session& s) {
             EXPECT_FALSE(s.formation_from_battle);
             EXPECT_EQ(camp_menu(s).state, 0);
         }},
        {"a chest's page", keys_field_room,
         [](Session& s) { s.message = keys_page(4724, "The chest is empty."); }, false,
         [this](Session& s) {
             EXPECT_FALSE(s.message);
             EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{254});
         }},
        {"a save point's question", keys_field_room,
         [](Session& s) {
             s.message = keys_page(0, "Save your game?");
             s.save_point_prompt = true;
         },
         false,
         [](Session& s) {
             EXPECT_FALSE(s.message);
             EXPECT_FALSE(s.save_point_prompt);
             EXPECT_EQ(s.save_screen.sub_state, 0);
         }},
        {"a shop", keys_town_room,
         [](Session& s) {
             s.message = keys_page(3, "Welcome.");
             s.shop.title = "Keeper";
         },
         false,
         [](Session& s) {
             EXPECT_FALSE(s.message);
             EXPECT_EQ(s.shop, ShopState{});
         }},
        {"an inn", keys_town_room,
         [](Session& s) {
             s.message = keys_page(3, "Stay the night?");
             s.shop.inn = true;
         },
         false,
         [](Session& s) {
             EXPECT_FALSE(s.message);
             EXPECT_FALSE(s.shop.inn);
         }},
        {"the camp menu", keys_field_room, [](Session& s) { camp_menu(s).state = 1; }, false,
         [](Session& s) { EXPECT_EQ(camp_menu(s).state, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(c.room);
        c.arrange(s);
        sounds.take();
        EXPECT_EQ(handle_session_key(s, SDLK_ESCAPE), c.ends);
        c.check(s);
    }
}

// A confirm that only shows the rest of a page being typed goes no further:
// the page stays, and the next confirm moves on.
TEST_F(SessionKeys, AConfirmThatCompletesTypingEndsTheCall) {
    test_support::ScopedMessageSpeed slow(0);
    for (const bool queued : {true, false}) {
        SCOPED_TRACE(queued ? "a story page" : "the on-screen message");
        Session& s = open();
        const EventRecord page = keys_page(47, "A line long enough to be typed out over many frames.");
        if (queued) {
            s.events.queue.push_back(page);
        } else {
            s.message = page;
        }
        const EventRecord* shown = queued ? &s.events.queue.front() : &*s.message;
        draw_frame(s.frame, s.renderer, s.room, s.walker, s.player_name, 0.0f, nullptr, shown, 0, nullptr, 0);
        sounds.take();

        EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
        EXPECT_EQ(s.events.queue.size(), queued ? 1u : 0u);
        EXPECT_EQ(s.message.has_value(), !queued);
        EXPECT_TRUE(sounds.take().empty());

        EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
        EXPECT_TRUE(s.events.queue.empty());
        EXPECT_FALSE(s.message);
        EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{316});
    }
}

// Under the self-test every key that reaches a queued record other than the
// session's battle is traced on standard output.
TEST_F(SessionKeys, InputLinesOnlyUnderTheSelfTestAndNotForTheSessionsBattle) {
    struct Case {
        const char* name;
        bool self_test;
        std::function<void(Session&)> arrange;
        std::string line;
    };
    const std::vector<Case> cases{
        {"a page", true, [](Session& s) { s.events.queue.push_back(keys_page(47, "Go.")); },
         "INPUT Escape 47 -1 -1\n"},
        {"the scripted battle", true,
         [](Session& s) {
             s.events.battle.phase = 5;
             s.events.battle.list_cursor = 3;
             s.events.queue.push_back(keys_battle_request(&s.events.battle));
         },
         "INPUT Escape -2 5 3\n"},
        {"the session's battle", true,
         [](Session& s) { s.events.queue.push_back(keys_battle_request(&s.battle)); }, ""},
        {"an empty queue", true, [](Session&) {}, ""},
        {"outside the self-test", false, [](Session& s) { s.events.queue.push_back(keys_page(47, "Go.")); },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(keys_field_room, c.self_test);
        c.arrange(s);
        ::testing::internal::CaptureStdout();
        handle_session_key(s, SDLK_ESCAPE);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    }
}

// Tab, q and e are the command shortcuts of the session's battle while it
// asks for a command, and no key at all anywhere else.
TEST_F(SessionKeys, ShortcutKeysOnlyInTheSessionBattlesCommandPhase) {
    KeysShortcutOptions options;
    struct Case {
        const char* name;
        bool session_battle;
        std::int32_t phase;
        std::int32_t key;
        bool acts;
    };
    const std::vector<Case> cases{
        {"Tab defends", true, 0, SDLK_TAB, true},
        {"q charges", true, 0, SDLK_q, true},
        {"Tab in the weapon list", true, 1, SDLK_TAB, false},
        {"q in the item list", true, 5, SDLK_q, false},
        {"Tab in the scripted battle", false, 0, SDLK_TAB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open();
        BattleScene& battle = c.session_battle ? s.battle : s.events.battle;
        reset_battle_scene(battle, keys_two_pilot_setup(), 5, false);
        battle.phase = c.phase;
        s.events.queue.push_back(keys_battle_request(&battle));
        const BattleScene before = battle;

        EXPECT_FALSE(handle_session_key(s, c.key));
        if (c.acts) {
            // The leader's command is stored and Drusk chooses next.
            EXPECT_EQ(battle.pilot, 1);
            EXPECT_EQ(battle.stored[0].kind, c.key == SDLK_TAB ? 5 : 6);
        } else {
            EXPECT_EQ(battle, before);
        }
    }
}

// The formation command opens the party-slot page over the battle; leaving it
// with the party unchanged lets the pilot choose again.
TEST_F(SessionKeys, TheFormationCommandOpensThePartySlotPageOverTheBattle) {
    KeysShortcutOptions options;
    Session& s = open();
    s.events.progress.party_mode = 2;
    s.events.progress.formation = 1;
    reset_battle_scene(s.battle, keys_two_pilot_setup(), 5, true);
    s.battle_setup = s.battle.setup;
    s.events.queue.push_back(keys_battle_request(&s.battle));
    camp_menu(s).message = "left over";

    EXPECT_FALSE(handle_session_key(s, SDLK_e));
    EXPECT_TRUE(s.formation_from_battle);
    EXPECT_EQ(camp_menu(s).state, 8);
    EXPECT_EQ(camp_menu(s).slot_cursor, 1);
    EXPECT_EQ(camp_menu(s).message, "");

    // Keys now go to the page, not to the battle.
    const BattleScene chosen = s.battle;
    EXPECT_FALSE(handle_session_key(s, SDLK_DOWN));
    EXPECT_EQ(s.battle, chosen);
    EXPECT_TRUE(s.formation_from_battle);

    EXPECT_FALSE(handle_session_key(s, SDLK_z));
    EXPECT_FALSE(s.formation_from_battle);
    EXPECT_EQ(camp_menu(s).state, 0);
    EXPECT_EQ(s.battle.menu.result, -1);
    EXPECT_EQ(s.battle.setup, chosen.setup);
    EXPECT_EQ(s.events.queue.size(), 1u);
}

// Moving Drusk to the reserve over a battle rebuilds it for the new party,
// keeping the leader's hit points, the money, the kits and the seed.
TEST_F(SessionKeys, ChangingThePartyOverABattleRebuildsIt) {
    KeysShortcutOptions options;
    Session& s = open();
    // Game data with the foes; the camp menu reads the same bytes.
    s.events.glbdata = test_support::battle_glbdata().bytes();
    camp_menu(s).glbdata = s.events.glbdata;
    s.events.progress = test_support::party_progress();
    s.events.progress.leader_hp = 100;
    s.events.leader_level = 0;
    s.last_formation = {1, 0xFFFF, 2, 0xFFFF, 0xFFFF};
    s.battle_setup = setup_battle(s.events.glbdata, {}, s.last_formation, 0, 2, &s.events.progress);
    ASSERT_NE(s.battle_setup.member2.id, 0xFFFF);
    s.battle_setup.leader.hp = 80;
    s.battle_setup.money = 4321;
    s.battle_setup.repair_kits = 4;
    s.battle_setup.regen_kits = 2;
    s.battle_seed = 99;
    reset_battle_scene(s.battle, s.battle_setup, 12, true);
    s.events.queue.push_back(keys_battle_request(&s.battle));
    s.frame.arena_room = std::make_unique<field::Room>();

    EXPECT_FALSE(handle_session_key(s, SDLK_e));
    ASSERT_EQ(camp_menu(s).state, 8);
    EXPECT_EQ(camp_menu(s).slot_cursor, 0);
    EXPECT_FALSE(handle_session_key(s, SDLK_DOWN));
    EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));

    EXPECT_FALSE(s.formation_from_battle);
    EXPECT_EQ(camp_menu(s).state, 0);
    EXPECT_EQ(s.events.progress.formation, 1);
    EXPECT_EQ(s.battle_setup.member2.id, 0xFFFF);
    EXPECT_EQ(s.battle_setup.mode, 2);
    EXPECT_EQ(s.battle_setup.leader.hp, 80);
    EXPECT_EQ(s.battle_setup.money, 4321);
    EXPECT_EQ(s.battle_setup.repair_kits, 4);
    EXPECT_EQ(s.battle_setup.regen_kits, 2);
    EXPECT_EQ(s.battle.setup, s.battle_setup);
    EXPECT_EQ(s.battle.seed, 99);
    EXPECT_EQ(s.battle.phase, 0);
    EXPECT_EQ(s.frame.arena_room, nullptr);
    EXPECT_EQ(s.events.queue.size(), 1u);
}

// A lost battle: a story battle is always fought again, a random one only
// when its turn-over screen is confirmed; a retry keeps the set-up and seed
// and its request, and the battle music comes back.
TEST_F(SessionKeys, LostBattlesRetryOnlyAsTheStoryOrAConfirmAsks) {
    struct Case {
        const char* name;
        std::function<void(StoryValues&)> story;
        bool turn_over;  // else the first turn's command menu, where z flees
        std::int32_t key;
        bool retried;
    };
    const std::vector<Case> cases{
        {"a random battle confirmed", [](StoryValues&) {}, true, SDLK_RETURN, true},
        {"a random battle confirmed with x", [](StoryValues&) {}, true, SDLK_x, true},
        {"a random battle cancelled", [](StoryValues&) {}, true, SDLK_z, false},
        {"a random battle fled", [](StoryValues&) {}, false, SDLK_z, false},
        {"a story battle cancelled", [](StoryValues& v) { v.story_battle = 1335; }, true, SDLK_z, true},
        {"a story battle fled", [](StoryValues& v) { v.story_battle = 1335; }, false, SDLK_z, true},
        {"the stage-26 battle", [](StoryValues& v) { v.courtyard_battle = true; }, true, SDLK_z, true},
        {"the stage-31 battle", [](StoryValues& v) { v.hall_battle = true; }, true, SDLK_z, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open();
        BattleScene lost = keys_finished_battle(false);
        if (!c.turn_over) lost.phase = 0;
        queue_session_battle(s, lost);
        c.story(s.values);
        s.result_music = 39;
        play_music(39);

        EXPECT_FALSE(handle_session_key(s, c.key));
        if (c.retried) {
            EXPECT_EQ(s.events.queue.size(), 1u);
            EXPECT_EQ(s.battle.phase, 0);
            EXPECT_EQ(s.battle.seed, 777);
            EXPECT_EQ(s.battle.setup, lost.setup);
            EXPECT_EQ(s.result_music, 0);
            EXPECT_EQ(current_music_id(), keys_battle_music);
        } else {
            EXPECT_TRUE(s.events.queue.empty());
            EXPECT_EQ(s.values.story_battle, 0);
            EXPECT_EQ(current_music_id(), keys_field_music);
        }
    }
}

// The field's music comes back when the battle ends only while the battle's
// own track (or the result track that replaced it) still plays.
TEST_F(SessionKeys, FieldMusicReturnsOnlyWhileTheBattlesTrackPlays) {
    struct Case {
        std::int32_t result_music;
        std::int32_t playing;
        std::int32_t after;
    };
    const std::vector<Case> cases{
        {0, keys_battle_music, keys_field_music},
        {39, 39, keys_field_music},
        {39, keys_battle_music, keys_battle_music},
        {0, 45, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playing);
        Session& s = open();
        BattleScene fled = keys_finished_battle(false);
        fled.phase = 0;
        queue_session_battle(s, fled);
        s.result_music = c.result_music;
        play_music(c.playing);

        EXPECT_FALSE(handle_session_key(s, SDLK_z));
        EXPECT_EQ(current_music_id(), c.after);
    }
}

TEST_F(SessionKeys, TheBattleSimulatorEndsWithItsBattle) {
    Session& s = open();
    s.dev.tool = 2;
    queue_session_battle(s, keys_finished_battle(true));
    EXPECT_TRUE(handle_session_key(s, SDLK_RETURN));
    EXPECT_EQ(s.events.queue.size(), 1u);
}

// The scripted first battle won: its settlement and cut-scene, then the
// opening goes on in room 3 at marker 4757 with the opening's music.
TEST_F(SessionKeys, TheScriptedFirstBattleEndsInRoomThree) {
    Session& s = open();
    std::vector<std::string> calls;
    s.story.play_cinema = [&calls](StoryContext&, std::int32_t n) {
        calls.push_back("cinema " + std::to_string(n));
        return true;
    };
    test_support::WalkRoomBuilder builder;
    builder.room_id(3)
        .arrival({40, 0, -30}, 1.25f)
        .square_floor(-100, -100, 100, 100, 0, 2)
        .trigger_circle({40, 0, -30}, 5, 612);
    s.scene.load_room = [&calls, &builder](const std::filesystem::path&, const std::filesystem::path&,
                                           field::Arrival arrival, bool passed, std::uint32_t points,
                                           std::uint32_t variant, std::uint32_t stage, bool event_scene) {
        calls.push_back("room " + std::to_string(arrival.room) + " " + std::to_string(arrival.marker) + " " +
                        std::to_string(passed) + std::to_string(points) + std::to_string(variant) +
                        std::to_string(stage) + std::to_string(event_scene));
        return builder.room();
    };
    // The opening's state while its battle runs.
    s.events.vars[6] = 3;
    s.events.progress.stage = 1;
    s.events.battle = keys_finished_battle(true);
    s.events.queue.push_back(keys_battle_request(&s.events.battle));
    s.values.toast = {"Save on the world map", SDL_GetTicks64() + 2500};
    s.walker.camera_distance = 30;

    EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
    EXPECT_EQ(calls, (std::vector<std::string>{"cinema 5", "room 3 4757 10000"}));
    EXPECT_EQ(s.room.room_id, 3u);
    EXPECT_EQ(s.walker.x, 40);
    EXPECT_EQ(s.walker.z, -30);
    EXPECT_EQ(s.walker.heading, 1.25f);
    EXPECT_EQ(s.values.trigger, 612);
    EXPECT_EQ(s.frame.camera_distance, 25.5f);
    EXPECT_EQ(s.values.toast, Toast{});
    EXPECT_EQ(current_music_id(), keys_field_music);
}

TEST_F(SessionKeys, TheScriptedFirstBattleLostIsLeftToTheStory) {
    Session& s = open();
    bool cinema = false;
    s.story.play_cinema = [&cinema](StoryContext&, std::int32_t) { return cinema = true; };
    s.events.battle = keys_finished_battle(false);
    s.events.queue.push_back(keys_battle_request(&s.events.battle));

    EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
    EXPECT_FALSE(cinema);
    EXPECT_EQ(s.room.room_id, keys_field_room);
}

// A confirmed page: 261 when a battle request follows a page, else 316; a
// page over the session's battle that hands back to it moves the story on.
TEST_F(SessionKeys, AConfirmedPageSoundsAndMovesTheStoryOnAfterABattlePage) {
    const auto tables = story_check_tables_6_59();
    struct Case {
        const char* name;
        bool over_battle;
        bool courtyard;
        std::uint16_t stage;
        std::uint16_t stage_after;
        std::int32_t sound;
    };
    const std::vector<Case> cases{
        {"a page before a battle", false, false, 17, 17, 261},
        {"a page over the battle", true, false, 17, 18, 261},
        {"a page over the stage-26 battle", true, true, 25, 26, 261},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open();
        const char* step = c.courtyard ? "story_step_25" : "story_step_17";
        const auto table = std::find_if(tables.begin(), tables.end(),
                                        [step](const CheckTable& t) { return t.step == step; });
        ASSERT_NE(table, tables.end());
        test_support::StoryFileBuilder files({&*table, 1});
        files.set(17282, 0, c.courtyard ? 245 : 230, static_cast<std::uint8_t>(c.stage + 1));
        s.events.battle_script = files.file(17282);
        s.events.progress.stage = c.stage;
        s.events.vars[6] = c.stage;
        s.values.courtyard_battle = c.courtyard;
        EventRecord page = keys_page(262, "Hold the line.");
        if (c.over_battle) page.host_battle = &s.battle;
        s.events.queue.push_back(page);
        s.events.queue.push_back(keys_battle_request(&s.battle));
        sounds.take();

        EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
        EXPECT_EQ(s.events.queue.size(), 1u);
        EXPECT_EQ(s.events.progress.stage, c.stage_after);
        EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{c.sound});
    }
}

// The last page of the departure plays cut-scene 7 and returns to the world
// map, unless the window closed during the cut-scene.
TEST_F(SessionKeys, TheDeparturesLastPageReturnsToTheWorldMap) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "watched");
        Session& s = open();
        std::vector<std::string> calls;
        s.story.play_cinema = [&calls, closed](StoryContext& story, std::int32_t n) {
            calls.push_back("cinema " + std::to_string(n));
            story.scene.quit = closed;
            return !closed;
        };
        s.scene.load_overworld = [&calls](const std::filesystem::path&, const std::filesystem::path&,
                                          std::int32_t, std::uint32_t marker) {
            calls.push_back("overworld " + std::to_string(marker));
            return test_support::session_floor_room(4);
        };
        s.overworld_return_pending = true;
        s.events.queue.push_back(keys_page(54, "Cast off."));
        s.events.queue.push_back(keys_page(55, "Farewell."));

        EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(s.overworld_return_pending);

        EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
        EXPECT_FALSE(s.overworld_return_pending);
        if (closed) {
            EXPECT_EQ(calls, std::vector<std::string>{"cinema 7"});
            EXPECT_EQ(s.room.room_id, keys_field_room);
        } else {
            EXPECT_EQ(calls, (std::vector<std::string>{"cinema 7", "overworld 3523"}));
            EXPECT_EQ(s.room.room_id, 4u);
        }
    }
}

// The on-screen message outside towns: z and Escape close it with 254, a
// confirm with 316, and a confirm on the save point's question opens the save
// screen instead.
TEST_F(SessionKeys, TheSavePointsQuestionOpensTheSaveScreenOnConfirm) {
    Session& s = open();
    s.message = keys_page(0, "Save your game?");
    s.save_point_prompt = true;

    EXPECT_FALSE(handle_session_key(s, SDLK_SPACE));
    EXPECT_FALSE(s.save_point_prompt);
    EXPECT_EQ(s.save_screen.sub_state, 1);
    EXPECT_TRUE(s.save_screen.save_mode);
    ASSERT_TRUE(s.message);

    // Card, file: a fresh card saves at once; the question's page says so.
    sounds.take();
    EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
    EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
    EXPECT_EQ(s.save_screen.sub_state, 0);
    ASSERT_TRUE(s.message);
    EXPECT_EQ(s.message->pages, std::vector<std::string>{"Game saved."});
    const std::vector<std::int32_t> heard = sounds.take();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), 259);
    std::string why;
    EXPECT_TRUE(read_checkpoint(fixture.storage, why).has_value()) << why;

    EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
    EXPECT_FALSE(s.message);
}

// In a town the message is a shop's or an inn's: the inn's Save option goes
// to the save screen, and a greeting that leads to an inn opens the inn once
// its last page is confirmed.
TEST_F(SessionKeys, TownMessagesGoToTheShopTheInnOrTheSaveScreen) {
    constexpr std::uint32_t inn_town = 17501;
    struct Case {
        const char* name;
        std::function<void(Session&)> arrange;
        std::function<void(Session&)> check;
    };
    const std::vector<Case> cases{
        {"the inn's Save option",
         [](Session& s) {
             s.shop.inn = true;
             s.shop.option_codes = {inn_stay, inn_rest, inn_save, inn_cancel};
             s.message->selected = 2;
         },
         [](Session& s) {
             EXPECT_EQ(s.shop, ShopState{});
             EXPECT_FALSE(s.message);
             EXPECT_EQ(s.save_screen.sub_state, 1);
         }},
        {"a greeting's last page before the inn",
         [](Session& s) {
             s.shop.inn_after_greeting = true;
             s.shop.title = "Innkeeper";
         },
         [](Session& s) {
             EXPECT_TRUE(s.shop.inn);
             ASSERT_TRUE(s.message);
             EXPECT_NE(std::find(s.message->pages.begin(), s.message->pages.end(), "Save"),
                       s.message->pages.end());
             EXPECT_EQ(s.save_screen.sub_state, 0);
         }},
        {"a greeting with a page to come",
         [](Session& s) {
             s.shop.inn_after_greeting = true;
             s.shop.greeting.push_back(keys_page(9, "Rooms upstairs."));
         },
         [](Session& s) {
             EXPECT_FALSE(s.shop.inn);
             ASSERT_TRUE(s.message);
             EXPECT_EQ(s.message->pages, std::vector<std::string>{"Rooms upstairs."});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(inn_town);
        s.message = keys_page(8, "Welcome.");
        c.arrange(s);
        EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
        c.check(s);
    }
}

// Outside the self-test the save screen fades in over seven frames; closing
// it fades out over seven more and brings the field back over six frames of
// 16 ms, all on the loop's clock.
TEST_F(SessionKeys, TheSaveScreenFadesOnTheLoopsClock) {
    Session& s = open(4);
    test_support::ScriptedLoop& loop = *fixture.loop;
    const std::uint64_t start = loop.now_ns;
    EXPECT_FALSE(handle_session_key(s, SDLK_F5));
    EXPECT_EQ(s.save_screen.sub_state, 1);
    std::vector<std::uint64_t> expected;
    for (std::uint64_t i = 1; i <= 7; ++i) expected.push_back(start + i * 16'666'667);
    EXPECT_EQ(loop.deadlines, expected);

    loop.deadlines.clear();
    const std::uint64_t closing = loop.now_ns;
    EXPECT_FALSE(handle_session_key(s, SDLK_ESCAPE));
    EXPECT_EQ(s.save_screen.sub_state, 0);
    ASSERT_EQ(loop.deadlines.size(), 13u);
    for (std::uint64_t i = 0; i < 7; ++i) EXPECT_EQ(loop.deadlines[i], closing + (i + 1) * 16'666'667);
    for (std::size_t i = 7; i < 13; ++i) EXPECT_EQ(loop.deadlines[i] - loop.deadlines[i - 1], 16'000'000u);
    EXPECT_EQ(s.values.toast, Toast{});
}

TEST_F(SessionKeys, ASaveWithoutAPageIsANoticeForTwoAndAHalfSeconds) {
    Session& s = open();
    EXPECT_FALSE(handle_session_key(s, SDLK_F5));
    EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
    const std::uint64_t before = SDL_GetTicks64();
    EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
    EXPECT_EQ(s.save_screen.sub_state, 0);
    EXPECT_FALSE(s.message);
    EXPECT_EQ(s.values.toast.text, "Game saved.");
    EXPECT_GE(s.values.toast.expiry, before + 2500);
    EXPECT_LE(s.values.toast.expiry, SDL_GetTicks64() + 2500);
}

// Under the self-test the save screen is driven to a save at once, and a
// screen still open afterwards is a failure.
TEST_F(SessionKeys, UnderTheSelfTestTheSaveScreenSavesAtOnce) {
    Session& s = open(keys_field_room, true);
    open_save_screen(s);
    EXPECT_EQ(s.save_screen.sub_state, 0);
    EXPECT_TRUE(fixture.loop->deadlines.empty());
    std::string why;
    const std::optional<ResumeRecord> saved = read_checkpoint(fixture.storage, why);
    ASSERT_TRUE(saved.has_value()) << why;
    EXPECT_EQ(saved->map_id, static_cast<std::int32_t>(keys_field_room));

    // The file is used now: the screen asks to overwrite it, and yes is
    // chosen.
    open_save_screen(s);
    EXPECT_EQ(s.save_screen.sub_state, 0);

    // Where nothing can be written the screen stays open.
    const std::filesystem::path archive = s.archive;
    fixture.session.reset();
    const SaveStorage nowhere{std::filesystem::path{}};
    field::Room room = test_support::session_floor_room(keys_field_room);
    Walker walker(room);
    SessionStart start = fixture.start(archive);
    start.self_test = true;
    Session unwritable(std::move(start), nowhere, std::move(room), std::move(walker));
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { open_save_screen(unwritable); },
                                                         "Save file selection failed"));
}

// F5 saves on the world map, in the opening's rooms and in dungeons; in any
// other room it only says where saving works.
TEST_F(SessionKeys, F5SavesOnlyOnTheWorldMapAndInDungeons) {
    struct Case {
        std::uint32_t room;
        bool saves;
    };
    const std::vector<Case> cases{
        {4, true},      {keys_field_room, true}, {keys_dungeon_room, true}, {keys_town_room, false},
        {18301, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        Session& s = open(c.room);
        const std::uint64_t before = SDL_GetTicks64();
        EXPECT_FALSE(handle_session_key(s, SDLK_F5));
        EXPECT_EQ(s.save_screen.sub_state, c.saves ? 1 : 0);
        if (c.saves) {
            EXPECT_EQ(s.values.toast, Toast{});
        } else {
            EXPECT_EQ(s.values.toast.text, "Save on the world map");
            EXPECT_GE(s.values.toast.expiry, before + 2500);
            EXPECT_LE(s.values.toast.expiry, SDL_GetTicks64() + 2500);
        }
    }
}

TEST_F(SessionKeys, CameraKeysInTheField) {
    Session& s = open();
    s.walker.heading = 0.5f;
    s.walker.camera_yaw = 2;
    s.walker.camera_pitch = -1;
    s.walker.camera_distance = 40;
    s.frame.camera_follow = 1;

    EXPECT_FALSE(handle_session_key(s, SDLK_c));
    EXPECT_EQ(s.frame.camera_follow, 0);
    EXPECT_FALSE(handle_session_key(s, SDLK_c));
    EXPECT_EQ(s.frame.camera_follow, 1);

    EXPECT_FALSE(handle_session_key(s, SDLK_r));
    EXPECT_EQ(s.frame.camera_follow, 0);
    EXPECT_EQ(s.walker.camera_yaw, -0.5f);
    EXPECT_EQ(s.walker.camera_pitch, -0.34f);
    EXPECT_EQ(s.walker.camera_distance, 25.5f);

    // Keys the field does not use change nothing.
    const Walker before = s.walker;
    for (const std::int32_t k : {SDLK_z, SDLK_TAB, SDLK_q, SDLK_e, SDLK_UP}) {
        EXPECT_FALSE(handle_session_key(s, k));
        EXPECT_EQ(s.walker, before);
        EXPECT_EQ(camp_menu(s).state, 0);
    }
    // With nobody in reach a confirm does nothing either.
    EXPECT_FALSE(handle_session_key(s, SDLK_RETURN));
    EXPECT_FALSE(s.message);
}

TEST_F(SessionKeys, MOpensTheCampMenuWhichThenTakesEveryKey) {
    Session& s = open();
    EXPECT_FALSE(handle_session_key(s, SDLK_m));
    EXPECT_EQ(camp_menu(s).state, 1);
    EXPECT_FALSE(camp_menu(s).textures.empty());
    const Walker before = s.walker;
    EXPECT_FALSE(handle_session_key(s, SDLK_r));
    EXPECT_EQ(s.walker, before);
    EXPECT_FALSE(handle_session_key(s, SDLK_m));
    EXPECT_EQ(camp_menu(s).state, 0);
}

// F11 switches the session's window between fullscreen and a window; a
// renderer without a window has nothing to switch, which is SDL's error.
TEST_F(SessionKeys, F11TogglesTheWindowsFullscreen) {
    EXPECT_THROW(handle_session_key(open(), SDLK_F11), std::runtime_error);
    fixture.session.reset();

    [[maybe_unused]] const test_support::DriverAllocations driver;
    const test_support::OffscreenVideo video;
    ASSERT_TRUE(video.started) << SDL_GetError();
    const platform::WindowPtr window(SDL_CreateWindow("session", 0, 0, 320, 180, SDL_WINDOW_HIDDEN));
    ASSERT_TRUE(window) << SDL_GetError();
    const platform::RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
    ASSERT_TRUE(renderer) << SDL_GetError();
    const platform::TexturePtr glyphs = test_support::white_glyph_sheet(renderer.get());
    SessionStart start = fixture.start(open().archive);
    fixture.session.reset();
    start.renderer = renderer.get();
    start.glyphs = glyphs.get();
    field::Room room = test_support::session_floor_room(keys_field_room);
    Walker walker(room);
    Session windowed(std::move(start), fixture.storage, std::move(room), std::move(walker));
    const auto fullscreen = [&] {
        return (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
               SDL_WINDOW_FULLSCREEN_DESKTOP;
    };
    EXPECT_FALSE(handle_session_key(windowed, SDLK_F11));
    EXPECT_TRUE(fullscreen());
    EXPECT_FALSE(handle_session_key(windowed, SDLK_F11));
    EXPECT_FALSE(fullscreen());
}

// Both direction keys of each pair reach the save screen's file list (left
// goes up, right down) and the battle's command menu (each its own way).
TEST_F(SessionKeys, DirectionKeysOnTheSaveScreenAndInABattle) {
    struct Case {
        std::int32_t key;
        std::int32_t file;        // the save screen's file cursor after the key, from 5
        std::int32_t entry_step;  // the command menu's entry after the key, from 0
        std::int8_t slide;        // the command menu's slide after the key
    };
    const std::vector<Case> cases{
        {SDLK_UP, 4, 3, 0},    {SDLK_w, 4, 3, 0},    {SDLK_LEFT, 4, 0, -1},
        {SDLK_a, 4, 0, -1},    {SDLK_DOWN, 6, 1, 0}, {SDLK_s, 6, 1, 0},
        {SDLK_RIGHT, 6, 0, 1}, {SDLK_d, 6, 0, 1},    {SDLK_m, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        {
            Session& s = open(4);
            ASSERT_FALSE(handle_session_key(s, SDLK_F5));
            ASSERT_FALSE(handle_session_key(s, SDLK_RETURN));
            ASSERT_EQ(s.save_screen.sub_state, 2);
            s.save_screen.file = 5;
            EXPECT_FALSE(handle_session_key(s, c.key));
            EXPECT_EQ(s.save_screen.file, c.file);
        }
        {
            Session& s = open();
            reset_battle_scene(s.battle, keys_two_pilot_setup(), 5, false);
            s.battle.phase = 0;
            s.battle.menu.open_step = 8;
            s.events.queue.push_back(keys_battle_request(&s.battle));
            EXPECT_FALSE(handle_session_key(s, c.key));
            EXPECT_EQ(s.battle.menu.entry, c.entry_step);
            EXPECT_EQ(s.battle.menu.slide, c.slide);
        }
    }
}

TEST(OrbitCamera, TurnsAndZoomsWithinItsLimits) {
    struct Case {
        const char* name;
        float dyaw, dpitch, ddistance;
        float yaw, pitch, distance;
    };
    const float two_pi = 6.2831855f;
    const std::vector<Case> cases{
        {"within the limits", 0.5f, -0.1f, 3, 1.5f, -0.44f, 28.5f},
        {"pitch down to the floor", 0, -2, 0, 1, -1.15f, 25.5f},
        {"pitch up to the ceiling", 0, 1, 0, 1, 0.08f, 25.5f},
        {"zoomed out to the limit", 0, 0, 35, 1, -0.34f, 44},
        {"zoomed in to the limit", 0, 0, -20, 1, -0.34f, 15},
        {"yaw past a turn", two_pi, 0, 0, std::fmod(1 + two_pi, two_pi), -0.34f, 25.5f},
        {"yaw below zero keeps its sign", -7.5f, 0, 0, std::fmod(1 - 7.5f, two_pi), -0.34f, 25.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walker w;
        w.camera_yaw = 1;
        orbit_camera(w, c.dyaw, c.dpitch, c.ddistance);
        EXPECT_FLOAT_EQ(w.camera_yaw, c.yaw);
        EXPECT_FLOAT_EQ(w.camera_pitch, c.pitch);
        EXPECT_FLOAT_EQ(w.camera_distance, c.distance);
    }
    Walker w;
    orbit_camera(w, -7.5f, 0, 0);
    EXPECT_LT(w.camera_yaw, 0);
}

}  // namespace
