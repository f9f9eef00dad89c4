/*
 * Each run_story_triggers call checks the walker's position against the current room's trigger
 * circles. For a door whose exit entry leads somewhere, it plays any story step tied to that door
 * and loads the destination room. StoryRig supplies the context these calls work on: the room, the
 * walker, the event state, the shared values that hold the active trigger and the on-screen
 * notice, and a log of text lines for room loads, cinemas and dialogues. Each test builds rooms,
 * places the walker with walk_to, makes one or more calls, and compares the result, log, room id,
 * walker and notice with what it expects. A room load reads "room", then the destination, marker,
 * passed flag, stage-24 points, battle bits, stage and a final 0.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/game_audio.hpp"
#include "story/event_script.hpp"
#include "story/story_dispatcher.hpp"
#include "story/story_steps.hpp"
#include "story/world_map.hpp"
#include "story_errors.hpp"
#include "support/expect_error.hpp"
#include "support/opening_writer.hpp"
#include "support/room_builder.hpp"
#include "support/sound_log.hpp"
#include "support/story_file_builder.hpp"
#include "support/story_rig.hpp"

namespace {

using test_support::StoryRig;
using Log = std::vector<std::string>;

// A level 100 x 100 floor with the arrival point in the middle, away from
// every door.
field::Room dispatch_room(std::uint32_t id) {
    test_support::WalkRoomBuilder b;
    b.room_id(id).arrival({50, 0, 50}, 0.25f).square_floor(0, 0, 100, 100, 0);
    field::Room room = b.room();
    // Markers are {id, x, y, z, yaw}. Door transfers in these tests arrive at marker 7, which puts
    // the walker at (80, 80) facing 1.5; DoorRig's way back uses marker 8 at (20, 80). Assigning
    // the list replaces any markers the builder set.
    room.arrival_markers = {{7, 80, 0, 80, 1.5f}, {8, 20, 0, 80, -1.5f}};
    return room;
}

// A door region of radius 3 at (x, z) and its transfer entry.
void add_dispatch_door(field::Room& room, std::uint32_t trigger, float x, float z, std::uint32_t destination,
                       std::uint32_t marker) {
    // The circle is {x, y, z, radius, trigger} and the exit entry is {trigger, destination room,
    // arrival marker}. The dispatcher pairs the two only through the trigger number, as
    // StoryGate.ADoorMustLeadSomewhere shows with an entry for another trigger.
    room.trigger_circles.push_back({x, 0, z, 3, trigger});
    room.exits.push_back({trigger, destination, marker});
}

// Only the position moves. Nothing fires until the next run_story_triggers call, which is why
// every test calls it after walking.
void walk_to(StoryRig& rig, float x, float z) {
    rig.walker.x = x;
    rig.walker.z = z;
}

// Two rooms joined by door 600: room 17515's at (20, 20) leads to room
// 17517's marker 7, which stands inside that room's door 601 back.
struct DoorRig : StoryRig {
    // Room `to` has its door 601 at (80, 80), exactly where marker 7 puts the walker, so a
    // transfer through 600 lands inside a region. TheRegionStoodInAfterADoorDoesNotFire relies on
    // this. enter(a) makes room `from` current with the walker away from both doors.
    DoorRig(std::uint32_t from = 17515, std::uint32_t to = 17517) {
        field::Room a = dispatch_room(from);
        add_dispatch_door(a, 600, 20, 20, to, 7);
        field::Room b = dispatch_room(to);
        add_dispatch_door(b, 601, 80, 80, from, 8);
        // Both rooms go into the rig's room table, because a door can only load a destination
        // found there.
        rooms[from] = a;
        rooms[to] = b;
        enter(a);
    }
};

TEST(StoryEdge, ARegionFiresOnceUntilTheWalkerLeavesIt) {
    StoryRig rig;
    field::Room room = dispatch_room(17515);
    room.trigger_circles.push_back({20, 0, 20, 3, 500});  // a door with no transfer entry
    rig.enter(room);

    // At the starting point no circle contains the walker, so nothing fires and the active trigger
    // stays 0.
    EXPECT_FALSE(run_story_triggers(rig.context));
    EXPECT_EQ(rig.values.trigger, 0);
    EXPECT_TRUE(rig.values.toast.text.empty());

    // (20, 20) is the centre of circle 500. With no exit entry for 500, the call stays put,
    // returns false and shows the notice, yet still records 500 as the active trigger.
    walk_to(rig, 20, 20);
    EXPECT_FALSE(run_story_triggers(rig.context));
    EXPECT_EQ(rig.values.trigger, 500);
    EXPECT_EQ(rig.values.toast.text, "Destination unavailable");

    // Standing still: the region does not fire again.
    rig.values.toast = {};
    // (21, 20) is 1 from the centre, well inside radius 3, so the walker has not left. The cleared
    // notice staying empty shows the region did not fire a second time.
    walk_to(rig, 21, 20);
    EXPECT_FALSE(run_story_triggers(rig.context));
    EXPECT_TRUE(rig.values.toast.text.empty());

    // Leaving every circle resets the active trigger to 0, which re-arms region 500 for the next
    // entry.
    walk_to(rig, 50, 50);
    EXPECT_FALSE(run_story_triggers(rig.context));
    EXPECT_EQ(rig.values.trigger, 0);
    walk_to(rig, 20, 20);
    EXPECT_FALSE(run_story_triggers(rig.context));
    EXPECT_EQ(rig.values.toast.text, "Destination unavailable");
    // Neither entry loaded a room or played a scene.
    EXPECT_TRUE(rig.log.empty());
}

TEST(StoryEdge, TheRegionStoodInAfterADoorDoesNotFire) {
    DoorRig rig;
    walk_to(rig, 20, 20);
    // Door 600 takes the walker to marker 7 at (80, 80), the centre of door 601. The active
    // trigger already reads 601 after the transfer, so the next call does not count this spot as a
    // new entry.
    EXPECT_TRUE(run_story_triggers(rig.context));
    EXPECT_EQ(rig.room.room_id, 17517u);
    EXPECT_EQ(rig.values.trigger, 601);  // marker 7 lies in the door back

    // An unchanged log after a second call on the same spot shows that no second transfer took
    // place.
    const Log before = rig.log;
    EXPECT_FALSE(run_story_triggers(rig.context));
    EXPECT_EQ(rig.room.room_id, 17517u);
    EXPECT_EQ(rig.log, before);
}

TEST(StoryGate, ADoorMustLeadSomewhere) {
    struct Case {
        const char* what;
        std::vector<field::Exit> exits;
        const char* toast;
    };
    // A destination of 0 counts as closed, and an entry for trigger 601 does not open door 600, so
    // the first three cases refuse the door with the same notice.
    const Case cases[] = {
        {"no entry", {}, "Destination unavailable"},
        {"closed door", {{600, 0, 7}}, "Destination unavailable"},
        {"another trigger's entry", {{601, 17517, 7}}, "Destination unavailable"},
        // The gate passes on the later entry, the destination is the first.
        {"closed entry first", {{600, 0, 7}, {600, 17517, 7}}, "World map unavailable"},
    };
    // A fresh rig per case, so neither the notice nor the active trigger of one case reaches the
    // next.
    for (const Case& c : cases) {
        StoryRig rig;
        field::Room room = dispatch_room(17515);
        room.trigger_circles.push_back({20, 0, 20, 3, 600});
        room.exits = c.exits;
        // The destination room exists in every case, so a refusal comes from the exit entries
        // alone.
        rig.rooms[17517] = dispatch_room(17517);
        rig.enter(room);
        walk_to(rig, 20, 20);
        // Reading the tick count on both sides of the call bounds the expiry whatever time the
        // call itself took: the expiry must lie between before + 2500 and after + 2500
        // milliseconds.
        const std::uint64_t before = SDL_GetTicks64();
        EXPECT_FALSE(run_story_triggers(rig.context)) << c.what;
        const std::uint64_t after = SDL_GetTicks64();
        EXPECT_EQ(rig.values.toast.text, c.toast) << c.what;
        // The notice shows for 2.5 s from now.
        EXPECT_GE(rig.values.toast.expiry, before + 2500) << c.what;
        EXPECT_LE(rig.values.toast.expiry, after + 2500) << c.what;
        // A refused door leaves the player in 17515 and logs nothing.
        EXPECT_EQ(rig.room.room_id, 17515u) << c.what;
        EXPECT_TRUE(rig.log.empty()) << c.what;
    }
}

TEST(StoryGate, TheOpeningAreaRunsTheTriggerScriptFirst) {
    // One run without and one with an exit entry for 1622, to show that the trigger script runs in
    // both and the door only adds the transfer.
    for (const bool door : {false, true}) {
        StoryRig rig;
        // install_opening puts the opening's event files into the rig's events. Room 2 with
        // trigger 1622 is where the call runs the trigger script before it looks at exits.
        test_support::install_opening(rig.events, test_support::opening_files());
        field::Room room = dispatch_room(2);
        room.trigger_circles.push_back({20, 0, 20, 3, 1622});
        if (door) room.exits.push_back({1622, 17515, 7});
        rig.rooms[17515] = dispatch_room(17515);
        rig.enter(room);
        walk_to(rig, 20, 20);

        // The result follows whether the player moved: true only when the door exists.
        EXPECT_EQ(run_story_triggers(rig.context), door);
        EXPECT_EQ(rig.events.next_action, 725) << "the trigger's script ran";
        EXPECT_TRUE(rig.values.toast.text.empty());
        if (door) {
            // The load reads destination 17515, marker 7, passed 0, no points or bits, and stage
            // 1.
            EXPECT_EQ(rig.log, (Log{"room 17515 7 0 0 0 1 0"}));
            EXPECT_EQ(rig.room.room_id, 17515u);
        } else {
            EXPECT_TRUE(rig.log.empty());
            EXPECT_EQ(rig.room.room_id, 2u);
        }
    }
}

TEST(StoryGate, TheOpeningCinemas) {
    struct Case {
        const char* what;
        std::uint32_t trigger;
        std::int32_t next_action;
        bool queued;
        std::int64_t quit_at;
        Log log;
        bool moved;        // the door took the player on
        bool stage4_done;  // the stage-4 script ran
    };
    // Trigger 1622 with next action 723 and an event queued plays cinema 4 instead of the door.
    // With nothing queued, the door works as usual. Trigger 3523 with next action 725 plays cinema
    // 6 and finishes the stage-4 script, unless the window closes at that call. Next action 724
    // lets the door take the player on.
    const Case cases[] = {
        {"cinema 4", 1622, 723, true, 0, {"cinema 4"}, false, false},
        {"cinema 4 quit", 1622, 723, true, 1, {"cinema 4"}, false, false},
        {"nothing queued", 1622, 723, false, 0, {"room 17517 7 1 0 0 4 0"}, true, false},
        {"cinema 6", 3523, 725, false, 0, {"cinema 6"}, false, true},
        {"cinema 6 quit", 3523, 725, false, 1, {"cinema 6"}, false, false},
        {"another action", 3523, 724, false, 0, {"room 17517 7 1 0 0 4 0"}, true, false},
    };
    for (const Case& c : cases) {
        StoryRig rig;
        test_support::install_opening(rig.events, test_support::opening_files());
        rig.set_stage(4);
        // The next action and the queue are set directly, as if earlier event code had left them.
        rig.events.next_action = c.next_action;
        // One default-constructed entry is enough to make the queue non-empty.
        if (c.queued) rig.events.queue.emplace_back();
        // quit_at_call names the rig call at which the window closes. 0 never closes it; 1 closes
        // it at the first call, here the cinema.
        rig.quit_at_call = c.quit_at;
        field::Room room = dispatch_room(17515);
        add_dispatch_door(room, c.trigger, 20, 20, 17517, 7);
        rig.rooms[17517] = dispatch_room(17517);
        rig.enter(room);
        walk_to(rig, 20, 20);

        // Every case returns true, including those where the cinema held the player back or the
        // window closed in it.
        EXPECT_TRUE(run_story_triggers(rig.context)) << c.what;
        EXPECT_EQ(rig.log, c.log) << c.what;
        EXPECT_EQ(rig.room.room_id, c.moved ? 17517u : 17515u) << c.what;
        EXPECT_EQ(rig.values.opening_done, c.stage4_done) << c.what;
        // Variable 6 carries the stage: it stays at the 4 that set_stage gave it unless the
        // stage-4 script completed and raised it to 6.
        EXPECT_EQ(rig.events.vars[6], c.stage4_done ? 6 : 4) << c.what;
    }
}

TEST(DoorTransfer, LoadArgumentsByDestinationAndStage) {
    struct Case {
        std::uint32_t destination;
        std::uint16_t stage;
        std::string load;
    };
    // Stage-24 points 0x15 and battle bits 0x4003 throughout.
    const Case cases[] = {
        {17517, 3, "room 17517 7 0 21 0 3 0"},       {17517, 4, "room 17517 7 1 21 0 4 0"},
        {18199, 34, "room 18199 7 0 21 16387 34 0"}, {18199, 35, "room 18199 7 1 21 16387 35 0"},
        {18257, 33, "room 18257 7 1 21 16387 33 0"}, {18198, 40, "room 18198 7 1 21 0 40 0"},
        {18027, 51, "room 18027 7 1 21 0 51 0"},     {18027, 52, "room 18027 7 1 21 128 52 0"},
        {18039, 46, "room 18039 7 0 21 0 46 0"},     {18026, 60, "room 18026 7 1 21 0 60 0"},
    };
    // DoorRig from 17515 to the case's destination, so only destination and stage differ between
    // cases. The passed flag turns on between stages 3 and 4 for 17517 and between 34 and 35 for
    // 18199.
    for (const Case& c : cases) {
        DoorRig rig(17515, c.destination);
        rig.set_stage(c.stage);
        // 0x15 shows as 21 in the points field of every load. The bits field is 16387 (0x4003) for
        // 18199 and 18257, 128 for 18027 at stage 52, and 0 elsewhere, so it depends on
        // destination and stage rather than just copying the stored bits.
        rig.events.progress.stage24_points = 0x15;
        rig.events.progress.battle_bits = 0x4003;
        walk_to(rig, 20, 20);
        EXPECT_TRUE(run_story_triggers(rig.context)) << c.load;
        EXPECT_EQ(rig.log, (Log{c.load}));
        EXPECT_EQ(rig.room.room_id, c.destination) << c.load;
    }
}

TEST(DoorTransfer, TheWalkerArrivesAtTheMarkerKeepingItsCamera) {
    DoorRig rig;
    // Pitch, distance, yaw and gait get values the new room would not give, so the checks below
    // can tell which ones are carried over.
    rig.walker.camera_pitch = -0.5f;
    rig.walker.camera_distance = 31.0f;
    rig.walker.camera_yaw = 2.0f;
    rig.walker.gait = 2;
    // A notice is up before the door, so the last check shows that the arrival takes it down.
    rig.values.toast = {"World map unavailable", 99};
    walk_to(rig, 20, 20);
    ASSERT_TRUE(run_story_triggers(rig.context));

    // Marker 7 of room 17517: position (80, 80), heading 1.5.
    EXPECT_EQ(rig.walker.x, 80.0f);
    EXPECT_EQ(rig.walker.z, 80.0f);
    EXPECT_EQ(rig.walker.heading, 1.5f);
    EXPECT_EQ(rig.walker.camera_yaw, -1.5f) << "the rest of the camera is the new room's";
    EXPECT_EQ(rig.walker.gait, 0);
    EXPECT_EQ(rig.walker.camera_pitch, -0.5f);
    EXPECT_EQ(rig.walker.camera_distance, 31.0f);
    // The renderer gets the carried distance too. Follow is 1 because 17517 is at least 5, as the
    // next-but-one test checks.
    EXPECT_EQ(rig.fixture.renderer->camera_distance, 31.0f);
    EXPECT_EQ(rig.fixture.renderer->camera_follow, 1);
    EXPECT_EQ(rig.values.toast, Toast{}) << "an arrival without a scene takes the notice down";
}

// The door sounds as it opens; the world map's door into room 1 starts
// track 22, and no other door changes the music.
TEST(DoorTransfer, TheDoorSoundAndTheMusicOfRoomOne) {
    // Each case pairs a start room with a destination; music is the track id expected afterwards.
    struct Case {
        std::uint32_t from;
        std::uint32_t to;
        std::int32_t music;
    };
    // Room 4, made the world map, into room 1 is the one pairing that starts track 22. The same
    // world map into 17517 and room 17515 into room 1 both leave the music at 0.
    const Case cases[] = {{4, 1, 22}, {4, 17517, 0}, {17515, 1, 0}};
    for (const Case& c : cases) {
        test_support::SoundLog sounds{14};  // effects 252 to 265
        // Track 22 gets an entry so that starting it can succeed and current_music_id can report
        // it.
        sounds.engine().music[22] = MusicTrack{{0}, 0, 1};
        StoryRig rig;
        field::Room from = dispatch_room(c.from);
        add_dispatch_door(from, 600, 20, 20, c.to, 7);
        rig.rooms[c.to] = dispatch_room(c.to);
        // Only when leaving room 4 is the start room also set as the rig's world map.
        if (c.from == 4) rig.world = from;
        rig.enter(from);
        // The variant is set from the overworld cell at the walker's starting spot, in every case,
        // before the walker moves to the door.
        rig.room.variant = field::overworld_cell(rig.walker.x, rig.walker.z);
        walk_to(rig, 20, 20);
        ASSERT_TRUE(run_story_triggers(rig.context)) << c.from << " " << c.to;
        EXPECT_EQ(rig.room.room_id, c.to);
        // Each transfer sounds exactly one effect, 265, whatever the pair.
        EXPECT_EQ(sounds.take(), (std::vector<std::int32_t>{265})) << c.from << " " << c.to;
        EXPECT_EQ(current_music_id(), c.music) << c.from << " " << c.to;
    }
}

TEST(DoorTransfer, TheMapCameraFollowsFromRoomFiveOn) {
    for (const std::uint32_t destination : {3u, 5u}) {
        DoorRig rig(17515, destination);
        walk_to(rig, 20, 20);
        ASSERT_TRUE(run_story_triggers(rig.context));
        // Follow is 0 on arrival in room 3 and 1 in room 5; these are the only two ids tried.
        EXPECT_EQ(rig.fixture.renderer->camera_follow, destination >= 5 ? 1 : 0) << destination;
    }
}

TEST(DoorTransfer, QuessasGuestsWaitBetweenStages65And84) {
    struct Case {
        std::uint16_t stage;
        std::int32_t word60;
        bool guests;
        bool circle;
    };
    // At stage 84 the rescue plays before any door, so 83 is the last stage
    // a door reaches the guests at.
    const Case cases[] = {
        {64, 0, false, false}, {65, 0, true, true},   {83, 0, true, true},
        {70, 1, true, false},  {85, 0, false, false},
    };
    for (const Case& c : cases) {
        DoorRig rig(17515, 17673);
        // The guests are placed from markers 2 and 4. Event circle 777 lets the test see whether
        // the arrival clears it.
        rig.rooms[17673].arrival_markers.push_back({2, 30, 1, 40, 0.5f});
        rig.rooms[17673].arrival_markers.push_back({4, 60, 2, 40, -0.5f});
        rig.rooms[17673].event_circle = {10, 0, 90, 2, 777};
        rig.set_stage(c.stage);
        // A non-zero story_var54 (the case's word60) still brings the guests at stage 70 but
        // closes the event circle.
        rig.events.progress.story_var54 = c.word60;
        walk_to(rig, 20, 20);
        ASSERT_TRUE(run_story_triggers(rig.context)) << c.stage;

        // Circle 777 survives only in guest cases with story_var54 at 0; id 0 means the arrival
        // closed it.
        EXPECT_EQ(rig.room.event_circle.id, c.circle ? 777u : 0u) << c.stage;
        if (!c.guests) {
            EXPECT_TRUE(rig.room.placements.empty()) << c.stage;
            // Without guests the room gets no placements and variant -1; with them, variant 65.
            EXPECT_EQ(rig.room.variant, -1) << c.stage;
            continue;
        }
        // The guests take their markers' positions and yaws in marker order, with fixed models and
        // motions and shop 0xFFFF.
        ASSERT_EQ(rig.room.placements.size(), 2u) << c.stage;
        const field::InteractionPoint& a = rig.room.placements[0];
        const field::InteractionPoint& b = rig.room.placements[1];
        EXPECT_EQ(a.id, 2u);
        EXPECT_EQ(a.position, (field::Point{30, 1, 40}));
        EXPECT_EQ(a.yaw, 0.5f);
        EXPECT_EQ(a.model, 19787u);
        EXPECT_EQ(a.motion, 20802u);
        EXPECT_EQ(a.shop, 0xFFFFu);
        EXPECT_EQ(b.id, 4u);
        EXPECT_EQ(b.position, (field::Point{60, 2, 40}));
        EXPECT_EQ(b.model, 19789u);
        EXPECT_EQ(b.motion, 20975u);
        EXPECT_EQ(rig.room.variant, 65);
    }
}

TEST(DoorTransfer, AMissingGuestMarkerLeavesThePlayerWhereHeWas) {
    DoorRig rig(17515, 17673);
    rig.rooms[17673].arrival_markers.push_back({2, 30, 1, 40, 0.5f});
    rig.set_stage(70);
    walk_to(rig, 20, 20);
    // A copy of the walker, to compare after the failed call.
    const Walker walker = rig.walker;
    // Marker 4 is absent, so placing the second guest throws this error.
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run_story_triggers(rig.context); },
                                                         "Missing Quessa guest marker"));
    // Room and walker are unchanged, so the check comes before the transfer touches either.
    EXPECT_EQ(rig.room.room_id, 17515u);
    EXPECT_EQ(rig.walker, walker);
}

TEST(DoorTransfer, RoomsThatCloseTheirCircle) {
    struct Case {
        std::uint32_t room;
        std::uint16_t stage;
        std::int32_t word40;
        bool kept;
    };
    // Room 17701 keeps its circle at stage 65 and closes it at 64. Room 17535 keeps it while
    // story_var38 is 0 and closes it at 5. Room 17703 keeps it at 5, so that variable counts only
    // for 17535.
    const Case cases[] = {
        {17701, 65, 0, true},  {17701, 64, 0, false}, {17535, 10, 0, true},
        {17535, 10, 5, false}, {17703, 10, 5, true},
    };
    for (const Case& c : cases) {
        DoorRig rig(17515, c.room);
        // Every destination gets circle 777, so id 0 afterwards means the arrival closed it.
        rig.rooms[c.room].event_circle = {10, 0, 90, 2, 777};
        rig.set_stage(c.stage);
        rig.events.progress.story_var38 = c.word40;
        walk_to(rig, 20, 20);
        ASSERT_TRUE(run_story_triggers(rig.context));
        EXPECT_EQ(rig.room.event_circle.id, c.kept ? 777u : 0u) << c.room << " " << c.stage;
    }
}

TEST(DoorTransfer, GateRoomsTakeTheStoryFlags) {
    for (const std::uint32_t destination : {18639u, 18645u, 18640u, 18647u}) {
        DoorRig rig(17515, destination);
        rig.events.progress.story_flags = 0x25;
        walk_to(rig, 20, 20);
        ASSERT_TRUE(run_story_triggers(rig.context));
        // Of the four ids, 18639 and 18645 are odd and at most 18645, so they get flags 0x25.
        // 18640 is even and 18647 is past 18645, so both get 0.
        const bool gate_room = destination % 2 == 1 && destination <= 18645;
        EXPECT_EQ(rig.room.story_flags, gate_room ? 0x25u : 0u) << destination;
    }
}

TEST(DoorTransfer, TheGateOfTheDoorStandsOpenBehindThePlayer) {
    struct Case {
        std::uint32_t room;
        std::uint32_t trigger;
        bool open;
    };
    // The same room opens for some triggers and not others: 18645 opens with 3268 but not 3270,
    // and 18183 with 3067 but not 3070. Trigger 3270 opens room 7 but not 17517. Both numbers
    // decide.
    const Case cases[] = {
        {7, 3270, true},      {18649, 3272, true},  {18653, 3271, true}, {18651, 3269, false},
        {18650, 3271, false}, {18639, 3267, true},  {18645, 3268, true}, {18645, 3270, false},
        {18191, 3070, true},  {18195, 3071, true},  {18179, 3066, true}, {18183, 3067, true},
        {18183, 3070, false}, {17517, 3270, false},
    };
    for (const Case& c : cases) {
        StoryRig rig;
        field::Room from = dispatch_room(17515);
        add_dispatch_door(from, c.trigger, 20, 20, c.room, 7);
        rig.rooms[c.room] = dispatch_room(c.room);
        rig.enter(from);
        walk_to(rig, 20, 20);
        ASSERT_TRUE(run_story_triggers(rig.context)) << c.room;
        // When open, the opening object is the door's trigger and the amount is 1.0; otherwise
        // both are 0.
        EXPECT_EQ(rig.room.opening_object, c.open ? c.trigger : 0u) << c.room << " " << c.trigger;
        EXPECT_EQ(rig.room.opening_amount, c.open ? 1.0f : 0.0f) << c.room << " " << c.trigger;
    }
}

TEST(DoorTransfer, TheHarbourDeparture) {
    struct Case {
        std::int64_t quit_at;
        bool result;
        Log log;
    };
    // A quit at call 1 stops after the departure dialogue and a quit at call 2 after cinema 8.
    // Both return false without loading the room.
    const Case cases[] = {
        // The arrival's own talk follows.
        {0, true, {"dialogue 25639 58 67", "cinema 8", "room 17517 7 1 0 0 6 0", "dialogue 25631 68 68"}},
        {1, false, {"dialogue 25639 58 67"}},
        {2, false, {"dialogue 25639 58 67", "cinema 8"}},
    };
    for (const Case& c : cases) {
        StoryRig rig;
        rig.use_story_files(test_support::StoryFileBuilder(story_check_tables_6_59()));
        // The world map is room 4, with door 3546 to 17517 at marker 7.
        rig.world = dispatch_room(4);
        add_dispatch_door(rig.world, 3546, 20, 20, 17517, 7);
        rig.rooms[17517] = dispatch_room(17517);
        rig.enter(rig.world);
        // The variant comes from the overworld cell at the walker's starting spot, before he walks
        // to the door.
        rig.room.variant = field::overworld_cell(rig.walker.x, rig.walker.z);
        rig.set_stage(6);
        // A notice is up before the door so the last check can tell whether the arrival takes it
        // down.
        rig.values.toast = {"World map unavailable", 99};
        rig.quit_at_call = c.quit_at;
        walk_to(rig, 20, 20);
        EXPECT_EQ(run_story_triggers(rig.context), c.result) << c.quit_at;
        EXPECT_EQ(rig.log, c.log) << c.quit_at;
        EXPECT_EQ(rig.room.room_id, c.result ? 17517u : 4u);
        // A quit departure leaves the notice up.
        EXPECT_EQ(rig.values.toast.text, c.result ? "" : "World map unavailable");
    }
}

TEST(DoorTransfer, TheStage20CinemaIsTheOneTheStepNames) {
    for (const std::int64_t quit_at : {0, 1}) {
        StoryRig rig;
        // The step's own checks name cinema 19 and next action 229.
        rig.use_story_files(test_support::StoryFileBuilder(story_check_tables_6_59()));
        // Stage 20 is the stage at which door 2939 of room 17939 plays cinema 19.
        rig.set_stage(20);
        rig.quit_at_call = quit_at;
        field::Room from = dispatch_room(17939);
        add_dispatch_door(from, 2939, 20, 20, 17517, 7);
        rig.rooms[17517] = dispatch_room(17517);
        rig.enter(from);
        walk_to(rig, 20, 20);

        // True only when the window stays open through the whole row.
        EXPECT_EQ(run_story_triggers(rig.context), quit_at == 0);
        // Next action 229 is set in both runs, including when the window closes at the cinema.
        EXPECT_EQ(rig.events.next_action, 229);
        if (quit_at == 0) {
            // The talk on arrival moves the story to stage 22.
            EXPECT_EQ(rig.log, (Log{"cinema 19", "room 17517 7 1 0 0 20 0", "dialogue 25631 204 227"}));
            EXPECT_EQ(rig.events.progress.stage, 22);
        } else {
            // On a quit, variable 22 is 1, only the cinema is logged, and the player is still in
            // 17939.
            EXPECT_EQ(rig.events.vars[22], 1);
            EXPECT_EQ(rig.log, (Log{"cinema 19"}));
            EXPECT_EQ(rig.room.room_id, 17939u);
        }
    }
}

}  // namespace
