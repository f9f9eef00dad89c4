#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "field/room.hpp"
#include "self_test/contact_reference.hpp"
#include "settings/pad_bits.hpp"
#include "support/battle_scene_fixture.hpp"

namespace {

// A tutorial turn as the battle stores it: the leader's blow on the single
// foe and the foe's counter, with a command whose spare bytes are not zero
// (the line must show them as they are).
BattleScene contact_turn() {
    BattleScene b;
    BattleCommand& c = b.pending_command;
    c.actor = 0;
    c.target = 8;
    c.reserved[9] = 7;
    c.kind = 1;
    c.item = 0x0261;  // 609
    c.extra = 0xABFF;
    TurnResult& r = b.turn_result;
    r.next_seed = -2;
    r.plan_state = 70000;
    r.start_seed = 1035848009;
    r.actions = {BattleAction{0, 8, 2, 3, 609, -15, 105, 0, 1, "Knuckle"},
                 BattleAction{8, 0, 13, 9, 0xFFFF, -40, 80, 1, 0, "Counter"}};
    r.units[0] = field::UnitStatus{.id = 0, .hp = 80, .status = 0x141};
    r.units[1] = field::UnitStatus{.id = 166, .hp = 105, .status = -1};
    return b;
}

TEST(SmokeContactReference, CommandBytesKeepTheStoredOrder) {
    const std::array<std::uint8_t, 18> expected{0, 8, 0xFF, 0, 0, 0,    0,    0,    0,
                                                0, 0, 0,    7, 1, 0x61, 0x02, 0xFF, 0xAB};
    EXPECT_EQ(command_record_bytes(contact_turn().pending_command), expected);
}

TEST(SmokeContactReference, LinesPrintEveryFieldAsStored) {
    field::BattleSetup setup;
    setup.leader =
        field::UnitStatus{.id = 0, .tp = 12, .hp = 120, .en = 3, .en_cap = 10, .flags = 5, .status = 9};
    setup.leader_summary = {800, 150, 150, 115, 210};
    setup.enemy_units[2] =
        field::UnitStatus{.id = 166, .tp = 7, .hp = 105, .en = 4, .en_cap = 12, .flags = 0x102, .status = -1};
    setup.labels[0] = {3, 609, "Knuckle"};
    setup.labels[1] = {4, 573, "Rifle"};

    struct Case {
        const char* what;
        std::string line;
        std::string expected;
    };
    const Case cases[] = {
        {"battle request", contact_battle_reference(723, 42, {0xFFFF, 0xFFFF, 166, 0xFFFF, 0xFFFF}),
         "REF battle 723 42 65535 65535 166 65535 65535"},
        // Empty enemy slots show only their unit and EN cap.
        {"units", contact_unit_reference(setup),
         "REF player 0 3 12 120 800 150 150 115 210\n"
         "REF opponents 65535 10 65535 10 166 12 7 105 4 258 -1 65535 10 65535 10"},
        {"mounts", contact_mount_reference(setup), "REF mounts 3 609 4 573"},
        // Generator words last first; the status bytes are the low bytes.
        {"turn", contact_turn_reference(contact_turn()),
         "REF rng 1035848009 70000 -2\n"
         "REF command 0 8 255 0 0 0 0 0 0 0 0 0 7 1 97 2 255 171\n"
         "REF turn 0 8 609 2 -15 105 3 0 8 0 65535 13 -40 80 9 1\n"
         "REF next 80 65 105 255"},
        {"exchange", contact_exchange_reference(3, contact_turn().turn_result.actions),
         "REF exchange3 0 8 609 0 -15 105 8 0 65535 1 -40 80"},
        {"exchange without actions", contact_exchange_reference(2, {}), "REF exchange2"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.line, c.expected) << c.what;
}

TEST(SmokeContactReference, StageLineSamplesTheIdleClipAndNamesTheMarkers) {
    field::Room arena;
    // Two tracks: one held at its only key, one between two keys, so the
    // sample time shows (0.4588889 of the way from 0 to 1 s).
    arena.room_clips[0].duration = 1;
    arena.room_clips[0].tracks = {
        {field::Key{0, {0, 0, 0, 1}, {1, 2, 3}}},
        {field::Key{0, {0, 0, 0, 1}, {0, 0, 0}}, field::Key{1, {0, 0, 0, 1}, {-100, 0, 0}}},
    };
    arena.party_position_1 = {1, 2, 3};
    arena.arena_focus = {4, 5, 6};
    arena.camera_position = {7, 8, 9};
    arena.fov = 60;
    arena.camera_near = 0.5f;
    platform::Matrix4 cockpit;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) cockpit.m[r][c] = static_cast<float>(10 * r + c);
    const std::string text = contact_stage_reference(arena, cockpit);
    EXPECT_EQ(text,
              "REF idle 0 0 0 1 1 2 3 0 0 0 1 -45.8889 0 0\n"
              "REF cockpit 0 1 2 10 11 12 20 21 22 30 31 32\n"
              "REF stage 1 2 3 4 5 6 7 8 9 60 0.5")
        << "(at standard output's precision of 6)";
}

// The leader's first turn against a single foe, resolved and in playback at
// its first action.
BattleScene turn_in_playback() {
    BattleScene b;
    reset_battle_scene(b, test_support::single_foe_setup(), 1035848009u, false);
    for (int i = 0; i < 8 && b.phase != 3; ++i) {
        battle_frame_step(b, 0.2f);
        battle_input(b, pad::confirm);
    }
    return b;
}

TEST(SmokeContactReference, AdvanceToStepsOnceToTheMomentAndNeverBack) {
    const BattleScene start = turn_in_playback();
    ASSERT_EQ(start.phase, 3);
    ASSERT_FALSE(start.turn_result.actions.empty());
    const float length = action_length(start.turn_result.actions[0]);

    BattleScene b = start;
    smoke_advance_to(b, 0.5f);
    EXPECT_EQ(b.action_index, 0u);
    EXPECT_FLOAT_EQ(b.clock, 0.5f);

    // A moment already reached, or the clock itself, leaves the battle as it is.
    const BattleScene at_half = b;
    for (const float earlier : {0.25f, 0.5f}) {
        smoke_advance_to(b, earlier);
        EXPECT_EQ(b, at_half) << earlier;
    }

    // Just past the action's end the next action begins.
    smoke_advance_to(b, length + 0.001f);
    EXPECT_TRUE(b.action_index == 1 || b.phase == 4);
    EXPECT_LT(b.clock, 0.01f);
}

}  // namespace
