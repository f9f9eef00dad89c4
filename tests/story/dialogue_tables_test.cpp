/*
 * Checks the story's dialogue staging tables against a small built room. `TablesRig` fills the
 * room with arrival markers 4753–4771, each at its own place and heading, and with a cast of
 * actors that stand away from every marker. `begin` fills the staging and picks its modes. The
 * tests then call the entry, message and end stagers, or the record presenters, in the order the
 * runner uses. Each result is compared with a snapshot taken before the call: the walker, the
 * placements, the room variant, whether the town scene was dropped, the current music and the
 * record's presentation slots. Error cases check that a thrown message leaves that snapshot as it
 * was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/battle_scene.hpp"
#include "dialogue_rig.hpp"
#include "field/cinema.hpp"
#include "media/game_audio.hpp"
#include "menus/camp_menu.hpp"
#include "render/frame_renderer.hpp"
#include "story/dialogue_context.hpp"
#include "story/dialogue_tables.hpp"
#include "story_errors.hpp"
#include "support/afs_writer.hpp"
#include "support/caption_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/message_writer.hpp"
#include "support/sound_log.hpp"
#include "support/temp_dir.hpp"
#include "world/event_record.hpp"
#include "world/walker.hpp"

namespace dialogue_tables_test {

using story_test::DialogueRig;
using test_support::raises_by_message;

// Every marker the staging looks up, each at its own place and heading.
constexpr std::uint32_t first_marker = 4753;
constexpr std::uint32_t last_marker = 4771;

// Places marker `id` on a line that steps 2 in x and −1 in z per id, with y cycling through 0,
// 0.25 and 0.5 by `id % 3`. For example, 4753 gives n = 3, so the point is (6, 0.25, 27), because
// 4753 % 3 is 1. Marker 4771 gives (42, 0, 9).
field::Point marker_at(std::uint32_t id) {
    const float n = static_cast<float>(id - 4750);
    return {2 * n, 0.25f * static_cast<float>(id % 3), 30 - n};
}

// Heading grows by 0.1 per id: 4753 faces 0.3 and 4771 faces 2.1. Every marker's heading differs
// from its neighbours', so a walker or actor moved onto the wrong marker shows up in the yaw
// check.
float marker_yaw(std::uint32_t id) {
    return 0.1f * static_cast<float>(id - 4750);
}

// The room's own actors stand apart from every marker.
field::Point cast_at(std::size_t index) {
    return {3.0f * static_cast<float>(index) - 7, 0, 50 + static_cast<float>(index)};
}

// Heading as `atan2(dx, dz)`: zero looks along +z, and positive turns toward +x. From (0, 0, 0) to
// (1, 0, 1) this gives π/4. The y difference is ignored, so markers at different heights still
// give a flat heading.
float toward(field::Point from, field::Point to) {
    return std::atan2(to.x - from.x, to.z - from.z);
}

// The walker's place, heading and the room variant are set by every rig. The restore checks
// compare against `start` and `room_variant` after the end of a dialogue.
constexpr field::Point walker_start{-5, 0, -5};
constexpr float walker_start_heading = 0.7f;
constexpr std::int32_t room_variant = 7;

// Markers `missing` left out; the cast has one actor of each kind.
struct TablesRig : DialogueRig {
    // `cast` lists actor kinds in room order; ids in `missing` get no arrival marker.
    explicit TablesRig(const std::vector<std::uint32_t>& cast, std::vector<std::uint32_t> missing = {}) {
        // The markers are pushed in ascending id order, each as {id, x, y, z, yaw}, so their place
        // and heading can be recomputed from the id alone.
        for (std::uint32_t id = first_marker; id <= last_marker; ++id) {
            if (std::find(missing.begin(), missing.end(), id) != missing.end()) continue;
            const field::Point at = marker_at(id);
            room.arrival_markers.push_back({id, at.x, at.y, at.z, marker_yaw(id)});
        }
        // The room's own actors carry the name "local", shop 4, model 100 + index and motion 1.
        // `expect_staged` checks for an empty name and shop 0xFFFF, so an appended actor can't be
        // mistaken for one of these. The distinct models also show which actor a rule touched: the
        // elder test expects model 102 on index 2 to stay as built.
        for (std::size_t i = 0; i < cast.size(); ++i) {
            field::InteractionPoint actor;
            actor.id = cast[i];
            actor.position = cast_at(i);
            actor.yaw = 0.3f;
            actor.name = "local";
            actor.model = 100 + static_cast<std::uint32_t>(i);
            actor.motion = 1;
            actor.shop = 4;
            room.placements.push_back(actor);
        }
        // The gait of 2 is what most entry cases expect to keep; the Jorvo modes and mode H expect
        // 0 after entry.
        room.variant = room_variant;
        walker.x = walker_start.x;
        walker.y = walker_start.y;
        walker.z = walker_start.z;
        walker.heading = walker_start_heading;
        walker.gait = 2;
        // A live town scene is put in place so that `cast_dropped` can report whether staging
        // reset it to null.
        fixture.renderer->town_scene = std::make_unique<field::Cinema>();
    }

    // The call's staging as the runner takes it at set-up.
    const DialogueStaging& begin(std::int32_t file, std::int32_t first, bool battle = false) {
        // Static so its address stays valid for every rig and case. The tests only ever use
        // whether the battle pointer is null or not.
        static BattleScene won;
        DialogueStaging& s = dialogue.staging;
        s = {.file = file,
             .first = first,
             .last = first,
             .battle = battle ? &won : nullptr,
             .walker_x = walker.x,
             .walker_y = walker.y,
             .walker_z = walker.z,
             .walker_heading = walker.heading,
             .variant = room.variant,
             .actor_count = room.placements.size()};
        // The modes are chosen from file, first message and battle before any staging call, as the
        // entry and message stagers read them.
        choose_staging_modes(s);
        return s;
    }

    // True once staging has reset the renderer's town scene.
    bool cast_dropped() const { return fixture.renderer->town_scene == nullptr; }
    // Puts a fresh scene back after entry, so a later check of `cast_dropped` reflects only the
    // calls made after it.
    void recast() { fixture.renderer->town_scene = std::make_unique<field::Cinema>(); }
    field::Point walker_at() const { return {walker.x, walker.y, walker.z}; }
};

// The music engine without a device: every track from 40 to 80 is cached, so
// that starting one makes it current.
struct MusicLog {
    // Tracks 40 to 80 inclusive are filled in, which covers every track the cases start (50 to
    // 72). `current_music_id` can then report them.
    test_support::SoundLog sounds{16};
    MusicLog() {
        for (std::int32_t track = 40; track <= 80; ++track)
            sounds.engine().music[track] = MusicTrack{{0}, 0, 1};
    }
};

// One actor that entry staging is expected to append: its kind, place, yaw, model and motion.
struct Staged {
    std::uint32_t kind;
    field::Point position;
    float yaw;
    std::uint32_t model;
    std::uint32_t motion;
};

// The actor stands on `marker` with that marker's own heading.
Staged at_marker(std::uint32_t kind, std::uint32_t marker, std::uint32_t model, std::uint32_t motion) {
    return {kind, marker_at(marker), marker_yaw(marker), model, motion};
}

// The actor stands on `marker` but turns toward `faced`, by the same `toward` rule the walker
// uses.
Staged facing_marker(std::uint32_t kind, std::uint32_t marker, std::uint32_t faced, std::uint32_t model,
                     std::uint32_t motion) {
    return {kind, marker_at(marker), toward(marker_at(marker), marker_at(faced)), model, motion};
}

// Besides the wanted fields, an appended actor must carry an empty name, shop 0xFFFF and a zero
// interaction radius. These differ from every field the rig gives its own cast.
void expect_staged(const field::InteractionPoint& actor, const Staged& want, const std::string& name) {
    EXPECT_EQ(actor.id, want.kind) << name;
    EXPECT_EQ(actor.position, want.position) << name;
    EXPECT_FLOAT_EQ(actor.yaw, want.yaw) << name;
    EXPECT_EQ(actor.model, want.model) << name;
    EXPECT_EQ(actor.motion, want.motion) << name;
    EXPECT_EQ(actor.name, "") << name;
    EXPECT_EQ(actor.shop, 0xFFFFu) << name;
    EXPECT_EQ(actor.interaction_radius, 0) << name;
}

// A walker place and heading to compare against after entry or end.
struct Place {
    field::Point at;
    float heading;
};

const Place start{walker_start, walker_start_heading};

// Standing on marker `id` with that marker's heading, as the walker is left by the workshop-style
// entries.
Place on_marker(std::uint32_t id) {
    return {marker_at(id), marker_yaw(id)};
}

// Each row gives a file and first message, whether a battle was won, the modes expected to be set,
// and the companion event file or none. Pairs that differ by one field show where a table boundary
// falls. For example, 25631/1016 sets mode k only with no battle, and 25631/1017 sets nothing.
TEST(DialogueTables, ModesAndCompanionFilesFollowFileAndFirstMessage) {
    const struct {
        std::int32_t file, first;
        bool battle;
        std::vector<DialogueMode> modes;
        std::optional<std::int32_t> companion;
    } cases[] = {
        {25579, 104, false, {DialogueMode::a}, std::nullopt},
        {25479, 798, false, {}, 17187},
        {25479, 140, false, {DialogueMode::b}, 17136},
        {25511, 235, false, {DialogueMode::b}, 17144},
        {25631, 281, false, {DialogueMode::b, DialogueMode::k}, std::nullopt},
        {25631, 1016, true, {}, std::nullopt},
        {25631, 1016, false, {DialogueMode::k}, std::nullopt},
        {25631, 1017, false, {}, std::nullopt},
        {25587, 353, false, {DialogueMode::c}, std::nullopt},
        {25587, 523, false, {DialogueMode::d}, std::nullopt},
        {25587, 349, false, {DialogueMode::e}, std::nullopt},
        {25583, 413, false, {DialogueMode::f}, std::nullopt},
        {25595, 661, false, {DialogueMode::g}, std::nullopt},
        {25595, 666, false, {DialogueMode::h}, std::nullopt},
        {25595, 679, false, {DialogueMode::i}, std::nullopt},
        {25595, 700, false, {DialogueMode::j}, std::nullopt},
        {25483, 1583, false, {}, 17256},
        {25483, 1603, false, {}, 17191},
        {25483, 1522, false, {}, 17137},
        {25523, 831, false, {}, std::nullopt},
        {25523, 832, false, {}, 17147},
        {25523, 879, false, {}, 17195},
        {25523, 896, false, {}, 17242},
        {25523, 902, false, {}, 17243},
        {25563, 545, false, {}, 17157},
        {25567, 1230, false, {}, 17248},
        {25567, 1236, false, {}, 17249},
        {25567, 1217, false, {}, 17158},
        {25607, 1818, false, {}, std::nullopt},
    };
    // The address is only used to make `battle` non-null for the rows that need it.
    static BattleScene won;
    for (const auto& c : cases) {
        // Only file, first and battle are given; every other staging field keeps its default, so
        // the modes depend on these three alone.
        DialogueStaging staging{.file = c.file, .first = c.first, .battle = c.battle ? &won : nullptr};
        choose_staging_modes(staging);
        // One flag per mode, indexed by the enum's value, so the whole mode set is compared in one
        // check.
        std::array<bool, 11> modes{};
        for (const DialogueMode mode : c.modes) modes[static_cast<std::size_t>(mode)] = true;
        EXPECT_EQ(staging.modes, modes) << c.file << " " << c.first;
        // `companion_event_file` takes only file and first message, so the battle flag can't
        // change the companion. Both 25631/1016 rows expect none.
        EXPECT_EQ(companion_event_file(c.file, c.first), c.companion) << c.file << " " << c.first;
    }
}

// Runs entry, an optional message, and the end for each mode. It checks where the walker stands,
// which actors are appended, the room variant and the dropped scene after entry, then what the end
// puts back.
TEST(DialogueTables, EntryStagingAndItsEnd) {
    const std::vector<std::uint32_t> two{30, 31};
    const std::vector<std::uint32_t> jorvo{9};
    // Mode G's stand is marker 4761, turned toward 4758. Mode H's stand is 4755, turned toward
    // 4754. The same place is expected to remain after their end.
    const field::Point g_stand = marker_at(4761);
    const field::Point h_stand = marker_at(4755);
    // Kind 48 first, so the elder is index 0 and stands at `cast_at(0)`, which the walker is
    // expected to face after mode I's end.
    const std::vector<std::uint32_t> elder{48, 31};
    const field::Point elder_at = cast_at(0);
    const struct {
        const char* name;
        std::int32_t file, first;
        bool battle;
        std::vector<std::uint32_t> cast;
        Place walker;
        std::int32_t gait;
        std::vector<Staged> appended;
        std::int32_t variant;
        bool dropped;
        std::optional<std::int32_t> between;  // a message staged before the end
        Place walker_after_end;
        std::int32_t variant_after_end;
    } cases[] = {
        {"A",
         25579,
         104,
         false,
         two,
         on_marker(4753),
         2,
         {at_marker(51, 4755, 19833, 24666)},
         104,
         true,
         std::nullopt,
         start,
         room_variant},
        {"B",
         25511,
         140,
         false,
         two,
         on_marker(4755),
         2,
         {at_marker(3, 4756, 19788, 20886)},
         140,
         true,
         std::nullopt,
         start,
         room_variant},
        {"C", 25587, 353, false, jorvo, on_marker(4755), 0, {}, 353, true, std::nullopt, start, room_variant},
        {"D", 25587, 523, false, jorvo, on_marker(4755), 0, {}, 523, true, std::nullopt, start, room_variant},
        {"E",
         25587,
         349,
         false,
         two,
         on_marker(4758),
         2,
         {facing_marker(3, 4766, 4758, 19788, 20917), facing_marker(2, 4767, 4758, 19787, 20802)},
         349,
         true,
         std::nullopt,
         start,
         room_variant},
        {"F",
         25583,
         413,
         false,
         two,
         on_marker(4759),
         2,
         {at_marker(3, 4757, 19788, 20920), at_marker(2, 4758, 19787, 20802)},
         413,
         true,
         std::nullopt,
         start,
         room_variant},
        {"G",
         25595,
         661,
         false,
         two,
         {g_stand, toward(g_stand, marker_at(4758))},
         2,
         {facing_marker(2, 4759, 4761, 19787, 20802), facing_marker(3, 4760, 4761, 19788, 20886),
          facing_marker(4, 4758, 4761, 19789, 20970)},
         room_variant,
         true,
         665,
         {g_stand, toward(g_stand, marker_at(4758))},
         room_variant},
        {"H",
         25595,
         666,
         false,
         two,
         {h_stand, toward(h_stand, marker_at(4754))},
         0,
         {facing_marker(19, 4754, 4755, 19803, 22185)},
         room_variant,
         false,
         670,
         {h_stand, toward(h_stand, marker_at(4754))},
         room_variant},
        {"I",
         25595,
         679,
         false,
         elder,
         start,
         2,
         {},
         room_variant,
         false,
         685,
         {walker_start, toward(walker_start, elder_at)},
         685},
        {"J",
         25595,
         700,
         false,
         two,
         start,
         2,
         {},
         room_variant,
         false,
         701,
         {walker_start, toward(walker_start, cast_at(1))},
         701},
        {"K",
         25631,
         900,
         false,
         two,
         on_marker(4756),
         2,
         {at_marker(3, 4757, 19788, 20886)},
         900,
         true,
         std::nullopt,
         start,
         room_variant},
        {"K after a battle",
         25631,
         900,
         true,
         two,
         start,
         2,
         {},
         room_variant,
         false,
         std::nullopt,
         start,
         room_variant},
        {"K from 204",
         25631,
         204,
         false,
         two,
         on_marker(4754),
         2,
         {at_marker(3, 4755, 19788, 20886), at_marker(2, 4753, 19787, 20807)},
         204,
         true,
         std::nullopt,
         start,
         room_variant},
        {"K from 68",
         25631,
         68,
         false,
         two,
         on_marker(4753),
         2,
         {at_marker(3, 4754, 19788, 20906)},
         68,
         true,
         std::nullopt,
         start,
         room_variant},
    };
    // A new music log and rig per case, so the music and placements don't leak between rows.
    for (const auto& c : cases) {
        MusicLog music;
        TablesRig rig(c.cast);
        // A copy of the room's own actors. Appended actors must follow them, and the end must cut
        // the list back to this length.
        const std::vector<field::InteractionPoint> own = rig.room.placements;
        const DialogueStaging& staging = rig.begin(c.file, c.first, c.battle);
        stage_dialogue_entry(rig.dialogue);

        EXPECT_EQ(rig.walker_at(), c.walker.at) << c.name;
        EXPECT_FLOAT_EQ(rig.walker.heading, c.walker.heading) << c.name;
        EXPECT_EQ(rig.walker.gait, c.gait) << c.name;
        // Appended actors come after the room's own, in the order the row lists them. The loop
        // below checks each one at `own.size() + i`.
        ASSERT_EQ(rig.room.placements.size(), own.size() + c.appended.size()) << c.name;
        for (std::size_t i = 0; i < c.appended.size(); ++i) {
            expect_staged(rig.room.placements[own.size() + i], c.appended[i], c.name);
        }
        // Workshop-style entries set the variant to the first message (A gives 104). G, H, I, J
        // and the battle case of K keep 7.
        EXPECT_EQ(rig.room.variant, c.variant) << c.name;
        EXPECT_EQ(rig.cast_dropped(), c.dropped) << c.name;
        // Jorvo is the only actor of modes C and D, and rests in the end.
        const bool jorvo_staged = has_mode(staging, DialogueMode::c) || has_mode(staging, DialogueMode::d);
        if (jorvo_staged) {
            EXPECT_EQ(rig.room.placements[0].motion, 21399u) << c.name;
        }

        if (c.between) stage_dialogue_message(rig.dialogue, *c.between);
        // Starting track 55 here lets the end's music handling show. The Jorvo modes are expected
        // to leave no track playing, and every other case keeps 55.
        play_music(55);
        // Clears the drop from entry, so the check after the end sees only what the end did.
        rig.recast();
        end_dialogue_staging(rig.dialogue);
        EXPECT_EQ(rig.walker_at(), c.walker_after_end.at) << c.name;
        EXPECT_FLOAT_EQ(rig.walker.heading, c.walker_after_end.heading) << c.name;
        EXPECT_EQ(rig.walker.gait, c.gait) << c.name;
        EXPECT_EQ(rig.room.variant, c.variant_after_end) << c.name;
        // Whatever entry or messages appended, the end leaves exactly the room's own count.
        ASSERT_EQ(rig.room.placements.size(), own.size()) << c.name;
        // The end is expected to drop the scene again only for the workshop-style modes and for G
        // and H.
        const bool restaged = workshop_staging(staging) || has_mode(staging, DialogueMode::g) ||
                              has_mode(staging, DialogueMode::h);
        EXPECT_EQ(rig.cast_dropped(), restaged) << c.name;
        EXPECT_EQ(current_music_id(), jorvo_staged ? 0 : 55) << c.name;
        if (jorvo_staged) {
            EXPECT_EQ(rig.room.placements[0].motion, 21395u) << c.name;
        } else if (!has_mode(staging, DialogueMode::i) && !has_mode(staging, DialogueMode::j)) {
            EXPECT_EQ(rig.room.placements, own) << c.name;
        }
    }
}

// Begins with five actors, so the staging records an entry count of 5. Message 1048 cuts four,
// leaving one. The end, with mode G forced on, must grow the list back to five.
TEST(DialogueTables, TheEndGrowsACutListBackWithBlankActors) {
    TablesRig rig({30, 31, 32, 33, 34});
    rig.begin(25631, 1040);
    stage_dialogue_message(rig.dialogue, 1048);
    EXPECT_EQ(rig.room.placements.size(), 1u);

    // Mode G's end restores the length the list had at entry.
    rig.dialogue.staging.modes = {};
    rig.dialogue.staging.modes[static_cast<std::size_t>(DialogueMode::g)] = true;
    end_dialogue_staging(rig.dialogue);
    ASSERT_EQ(rig.room.placements.size(), 5u);
    EXPECT_EQ(rig.room.placements[0].id, 30u);
    // The original first actor is kept. The four restored slots are default-constructed actors,
    // not copies of the ones that were cut.
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(rig.room.placements[i], field::InteractionPoint{}) << i;
}

// Entry must check every marker or actor it needs before it changes anything. After the expected
// error, the walker, placements, variant and town scene must all match the state before the call.
TEST(DialogueTables, EntryFaultsLeaveTheRoomAndWalkerAsTheyWere) {
    const struct {
        const char* name;
        std::int32_t file, first;
        std::vector<std::uint32_t> cast;
        std::vector<std::uint32_t> missing;
        const char* error;
    } cases[] = {
        {"A without P", 25579, 104, {30}, {4753}, "Missing workshop marker"},
        {"A without Q", 25579, 104, {30}, {4755}, "Missing workshop marker"},
        {"E without R", 25587, 349, {30}, {4767}, "Missing workshop marker"},
        {"K from 204 without R", 25631, 204, {30}, {4753}, "Missing workshop marker"},
        {"C without P", 25587, 353, {9}, {4755}, "Missing workshop marker"},
        {"C with two actors", 25587, 353, {9, 9}, {}, "Missing Jorvo"},
        {"D with another actor", 25587, 523, {3}, {}, "Missing Jorvo"},
        {"D with none", 25587, 523, {}, {}, "Missing Jorvo"},
        {"H without the stand", 25595, 666, {30}, {4755}, "Missing Ilsabet marker"},
        {"H without Ilsabet's", 25595, 666, {30}, {4754}, "Missing Ilsabet marker"},
        {"G without the faced", 25595, 661, {30}, {4758}, "Missing Vael Quessa marker"},
        {"G without the stand", 25595, 661, {30}, {4761}, "Missing Vael Quessa marker"},
    };
    for (const auto& c : cases) {
        TablesRig rig(c.cast, c.missing);
        // Walker and placements are copied before `begin`, which only writes to the staging.
        const Walker walker = rig.walker;
        const std::vector<field::InteractionPoint> own = rig.room.placements;
        rig.begin(c.file, c.first);
        // The error is matched by its message text, so each row tells which table lookup failed.
        EXPECT_TRUE(raises_by_message([&] { stage_dialogue_entry(rig.dialogue); }, c.error)) << c.name;
        EXPECT_EQ(rig.walker, walker) << c.name;
        EXPECT_EQ(rig.room.placements, own) << c.name;
        EXPECT_EQ(rig.room.variant, room_variant) << c.name;
        EXPECT_FALSE(rig.cast_dropped()) << c.name;
    }
}

// The room's own cast of the message-rule cases, one actor of each kind the
// rules name (two of kind 97).
const std::vector<std::uint32_t> full_cast{2, 3, 4, 5, 8, 9, 11, 12, 18, 20, 24, 25, 26, 48, 97, 97, 219, 30};

// The position of the first actor of that kind. For example, `index_of(48)` is 13 and
// `index_of(97)` is 14; the second 97 is reached as `index_of(97) + 1`.
std::size_t index_of(std::uint32_t kind) {
    return static_cast<std::size_t>(std::find(full_cast.begin(), full_cast.end(), kind) - full_cast.begin());
}

// One actor's expected change after the messages. `index` counts in the list after the row's
// removals; each unset optional keeps the value the actor had after entry.
struct ActorWant {
    std::size_t index;
    std::uint32_t motion;
    std::optional<field::Point> position{};
    std::optional<float> yaw{};
    std::optional<std::uint32_t> model{};
};

// A motion-only change for the first actor of `kind`.
ActorWant kind_motion(std::uint32_t kind, std::uint32_t motion) {
    return {index_of(kind), motion};
}

// Each row stages entry, then its messages in turn. It then rebuilds the expected list from the
// post-entry snapshot: removals, then a resize, then per-actor changes. It checks every actor, the
// walker, the variant, the dropped scene and the current music. `n` is 18 for the full cast. Mode
// G's three appended actors sit at n to n+2, and F's and E's two sit at n and n+1.
TEST(DialogueTables, MessageRules) {
    const field::Point w = walker_start;
    const std::size_t n = full_cast.size();
    const struct {
        const char* name;
        std::int32_t file, first;
        std::vector<std::int32_t> messages;  // staged in turn after the entry
        std::vector<ActorWant> actors;       // indexes after the removals
        std::optional<Place> walker;
        std::size_t actor_count;
        std::optional<std::int32_t> variant;  // of the last message when set
        std::int32_t music;                   // current track; 0 none
        std::vector<std::size_t> removed{};   // from the staged list, last first
    } cases[] = {
        {"motion rows",
         25479,
         1097,
         {1100},
         {kind_motion(20, 22254), kind_motion(18, 22078)},
         {},
         n,
         1100,
         0},
        {"four motion rows",
         25607,
         1818,
         {1839},
         {kind_motion(2, 20811), kind_motion(4, 20979), kind_motion(9, 21399), kind_motion(25, 22684)},
         {},
         n,
         1839,
         0},
        {"a staged message without rows", 25479, 1097, {1098}, {kind_motion(18, 1)}, {}, n, 1098, 0},
        {"a message of no rule", 25479, 1000, {1186}, {}, {}, n, std::nullopt, 0},
        {"1737 moves the walker", 25607, 1730, {1737}, {kind_motion(2, 20819)}, on_marker(4758), n, 1737, 0},
        {"1085", 25479, 1082, {1085}, {kind_motion(219, 20453), kind_motion(4, 1)}, {}, n, 1085, 0},
        {"1089", 25479, 1082, {1089}, {kind_motion(219, 20452), kind_motion(4, 20996)}, {}, n, 1089, 0},
        {"1093",
         25479,
         1082,
         {1093},
         {kind_motion(219, 20452), kind_motion(4, 20987), kind_motion(5, 21071)},
         {},
         n,
         1093,
         0},
        {"1094",
         25479,
         1082,
         {1094},
         {kind_motion(219, 20452), kind_motion(4, 20987), kind_motion(3, 20900), kind_motion(5, 1)},
         {},
         n,
         1094,
         0},
        {"1043 starts 70", 25479, 1017, {1043}, {}, {}, n, 1043, 70},
        {"1044 stops it", 25479, 1017, {1043, 1044}, {}, {}, n, 1044, 0},
        {"1048 cuts four", 25479, 1017, {1048}, {}, {}, n - 4, 1048, 0},
        {"1058", 25479, 1017, {1058}, {kind_motion(3, 20910), kind_motion(4, 20984)}, {}, n, 1058, 0},
        {"948",
         25479,
         945,
         {948},
         {{index_of(8), 21345, marker_at(4755), marker_yaw(4755)},
          {index_of(26), 1, marker_at(4755), marker_yaw(4755)},
          kind_motion(24, 22571)},
         {},
         n,
         948,
         0},
        {"972",
         25479,
         945,
         {972},
         {{index_of(8), 21323, marker_at(4759), marker_yaw(4759)},
          {index_of(26), 22751, marker_at(4759), marker_yaw(4759)},
          kind_motion(24, 22600)},
         {},
         n,
         972,
         0},
        {"947", 25479, 945, {947}, {kind_motion(8, 21307), kind_motion(24, 22571)}, {}, n, 947, 0},
        {"955", 25479, 945, {955}, {kind_motion(8, 21345), kind_motion(24, 22571)}, {}, n, 955, 0},
        {"989",
         25479,
         945,
         {989},
         {kind_motion(9, 21407), kind_motion(8, 21323), kind_motion(24, 22600)},
         {},
         n,
         989,
         0},
        {"966 starts 70", 25479, 945, {966}, {kind_motion(8, 21323), kind_motion(24, 22583)}, {}, n, 966, 70},
        {"973 starts 55", 25479, 945, {973}, {kind_motion(8, 21323), kind_motion(24, 22600)}, {}, n, 973, 55},
        {"1000 stops",
         25479,
         945,
         {999, 1000},
         {kind_motion(8, 21323), kind_motion(24, 22600)},
         {},
         n,
         1000,
         0},
        {"940 the last actor", 25479, 931, {940}, {{n - 1, 21090}}, {}, n, 940, 0},
        {"942 the last actor", 25479, 931, {942}, {{n - 1, 21078}}, {}, n, 942, 0},
        {"917 to 925",
         25479,
         907,
         {917, 918, 921, 925},
         {kind_motion(4, 21004), kind_motion(3, 20910), kind_motion(8, 21323), kind_motion(25, 22667)},
         {},
         n,
         925,
         0},
        {"J at 701 faces the last", 25595, 700, {701}, {}, Place{w, toward(w, cast_at(n - 1))}, n, 701, 0},
        {"J at 703 faces the second-to-last",
         25595,
         700,
         {703},
         {{n - 2, 1, cast_at(n - 2), 0.3f}},
         Place{w, toward(w, cast_at(n - 2))},
         n,
         703,
         0},
        {"J at 704 both face",
         25595,
         700,
         {704},
         {{n - 2, 1, cast_at(n - 2), toward(cast_at(n - 2), w)}},
         Place{w, toward(w, cast_at(n - 2))},
         n,
         704,
         0},
        {"I's elder",
         25595,
         679,
         {693},
         {{index_of(48), 24449, cast_at(index_of(48)), toward(cast_at(index_of(48)), w), 19830}},
         Place{w, toward(w, cast_at(index_of(48)))},
         n,
         693,
         0},
        {"G at 662",
         25595,
         661,
         {662},
         {{n + 2, 20970, marker_at(4758), toward(marker_at(4758), marker_at(4759))}},
         {},
         n + 3,
         662,
         0},
        {"G at 664", 25595, 661, {664}, {{n + 2, 21000}}, {}, n + 3, 664, 0},
        {"G at 665 leaves the one of marker 4760",
         25595,
         661,
         {665},
         {{n, 20886, marker_at(4760)}},
         {},
         n + 1,
         665,
         0,
         {n + 2, n}},
        {"H", 25595, 666, {671}, {}, {}, n + 1, 671, 0},
        {"D at 527", 25587, 523, {527}, {{0, 21407}}, {}, 1, 527, 0},
        {"D at 536", 25587, 523, {536}, {{0, 21399}}, {}, 1, std::nullopt, 70},
        {"D at 540", 25587, 523, {540}, {}, {}, 1, 540, 0},
        {"C at 365", 25587, 353, {365}, {}, {}, 1, std::nullopt, 55},
        {"C at 372", 25587, 353, {372}, {}, {}, 1, 372, 0},
        {"file 25479 at 737", 25479, 700, {737}, {}, {}, n, std::nullopt, 50},
        {"file 25511 at 626", 25511, 600, {626}, {}, {}, n, std::nullopt, 71},
        {"file 25511 at 609", 25511, 600, {609}, {}, {}, n, std::nullopt, 62},
        {"file 25523 at 856", 25523, 850, {856}, {}, {}, n, std::nullopt, 63},
        {"file 25563 at 574", 25563, 545, {321, 574}, {}, {}, n, std::nullopt, 0},
        {"file 25607 at 1825", 25607, 1818, {1825}, {kind_motion(8, 21345)}, {}, n, 1825, 54},
        {"any file at 285", 25511, 280, {285}, {}, {}, n, std::nullopt, 72},
        {"any file at 299", 25479, 290, {299}, {}, {}, n, std::nullopt, 57},
        {"another file's cue", 25479, 600, {609}, {}, {}, n, std::nullopt, 0},
        {"Iluin at 427",
         25583,
         426,
         {427},
         {{index_of(2), 1, cast_at(index_of(2)), -3.1415927f}},
         {},
         n,
         427,
         0},
        {"Iluin at 433", 25583, 426, {433}, {{index_of(2), 20846}}, {}, n, 433, 0},
        {"Iluin at 436", 25583, 426, {436}, {{index_of(2), 20819}}, {}, n, 436, 0},
        {"Iluin at 441",
         25583,
         426,
         {441},
         {{index_of(2), 1, marker_at(4760), marker_yaw(4760)}},
         {},
         n,
         441,
         0},
        {"Iluin at 432", 25583, 426, {432}, {}, {}, n, std::nullopt, 0},
        {"F at 415",
         25583,
         413,
         {415},
         {{n, 20922, marker_at(4757), toward(marker_at(4757), marker_at(4758))}},
         {},
         n + 2,
         415,
         0},
        {"F at 419",
         25583,
         413,
         {419},
         {{n, 20903, marker_at(4757), toward(marker_at(4757), marker_at(4759))},
          {n + 1, 20802, marker_at(4758), toward(marker_at(4758), marker_at(4759))}},
         {},
         n + 2,
         419,
         0},
        {"F at 418", 25583, 413, {418}, {}, {}, n + 2, std::nullopt, 0},
        {"the crowd of 25583",
         25583,
         420,
         {422},
         {{index_of(97), 20476}, {index_of(97) + 1, 20476}},
         {},
         n,
         422,
         0},
        {"the crowd elsewhere", 25479, 420, {422}, {{index_of(97), 1}}, {}, n, std::nullopt, 0},
        {"E at 351", 25587, 349, {351}, {{n, 20920}}, {}, n + 2, 351, 0},
        {"E at 352", 25587, 349, {352}, {{n, 20846, marker_at(4767)}}, {}, n + 1, 352, 0, {n}},
    };
    for (const auto& c : cases) {
        MusicLog music;
        // The Jorvo modes are run with a lone kind-9 actor, the only cast their entry accepts in
        // these tests. Their row indexes are therefore 0, and the count is 1.
        const bool jorvo = c.file == 25587 && (c.first == 353 || c.first == 523);
        TablesRig rig(jorvo ? std::vector<std::uint32_t>{9} : full_cast);
        rig.begin(c.file, c.first);
        stage_dialogue_entry(rig.dialogue);
        // Snapshot after entry: rows without a walker or variant expect these values to remain
        // after the messages.
        const Walker entered = rig.walker;
        const std::vector<field::InteractionPoint> staged = rig.room.placements;
        const std::int32_t entry_variant = rig.room.variant;
        // Entry may drop the scene. Restoring it means the drop check below reflects only the
        // messages.
        rig.recast();
        for (const std::int32_t m : c.messages) {
            // Every message in these rows must let the message show; none stops or skips the
            // conversation.
            EXPECT_EQ(stage_dialogue_message(rig.dialogue, m), MessageStaging::show) << c.name;
        }

        ASSERT_EQ(rig.room.placements.size(), c.actor_count) << c.name;
        // Removals go first and the resize second. With `actor_count` of n − 4, `resize` truncates
        // to the fourteen actors that must remain. With G's n + 3, nothing changes.
        std::vector<field::InteractionPoint> expected = staged;
        for (const std::size_t i : c.removed)
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(i));
        expected.resize(c.actor_count);
        for (const ActorWant& want : c.actors) {
            field::InteractionPoint& actor = expected[want.index];
            actor.motion = want.motion;
            if (want.position) actor.position = *want.position;
            if (want.yaw) actor.yaw = *want.yaw;
            if (want.model) actor.model = *want.model;
        }
        for (std::size_t i = 0; i < c.actor_count; ++i) {
            const field::InteractionPoint& got = rig.room.placements[i];
            EXPECT_EQ(got.id, expected[i].id) << c.name << " actor " << i;
            EXPECT_EQ(got.motion, expected[i].motion) << c.name << " actor " << i;
            EXPECT_EQ(got.model, expected[i].model) << c.name << " actor " << i;
            EXPECT_EQ(got.position, expected[i].position) << c.name << " actor " << i;
            EXPECT_FLOAT_EQ(got.yaw, expected[i].yaw) << c.name << " actor " << i;
        }
        // With no walker change given, the walker must still be where entry left it.
        const Place walker = c.walker.value_or(Place{{entered.x, entered.y, entered.z}, entered.heading});
        EXPECT_EQ(rig.walker_at(), walker.at) << c.name;
        EXPECT_FLOAT_EQ(rig.walker.heading, walker.heading) << c.name;
        // A row that sets a variant also expects the scene dropped. A row that sets none expects
        // both the entry variant and a live scene.
        EXPECT_EQ(rig.room.variant, c.variant.value_or(entry_variant)) << c.name;
        EXPECT_EQ(rig.cast_dropped(), c.variant.has_value()) << c.name;
        EXPECT_EQ(current_music_id(), c.music) << c.name;
    }
}

// Mode C plays caption set 358 in place of the message: to its end the
// conversation goes on; a skip or a closed window ends it.
TEST(DialogueTables, ModeCShowsCaptionSet358InPlaceOfTheMessage) {
    test_support::TempDir dir;
    test_support::MessageTableWriter table;
    table.messages = {{358, test_support::CaptionText().card("Forge").hold(3).fade_out_step(0.5f).end()}};
    test_support::AfsWriter afs;
    afs.sd0_entry(25587, test_support::event_container({table.bytes()}));
    afs.write(dir / "AFSLIST0.AFS");

    // Both key fields are set, so the event reads as Escape whether the code checks the key symbol
    // or the scancode.
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_Event closed{};
    closed.type = SDL_QUIT;
    const struct {
        const char* name;
        std::int32_t first;
        std::optional<SDL_Event> event;
        MessageStaging result;
        bool quit;
    } cases[] = {
        {"played", 353, std::nullopt, MessageStaging::next, false},
        {"skipped", 353, escape, MessageStaging::stop, false},
        {"closed", 353, closed, MessageStaging::stop, true},
        {"not in mode C", 523, escape, MessageStaging::show, false},
    };
    // A lone kind-9 actor, as the Jorvo modes need; first message 353 picks mode C and 523 picks
    // mode D.
    for (const auto& c : cases) {
        TablesRig rig({9});
        rig.context.archive = dir / "AFSLIST0.AFS";
        rig.begin(25587, c.first);
        // The event is queued before the call, so the caption loop finds it on its first poll.
        if (c.event) rig.loop().events.push_back(*c.event);
        EXPECT_EQ(stage_dialogue_message(rig.dialogue, 358), c.result) << c.name;
        // Only a closed window sets the rig's quit flag; a skip stops the conversation without
        // quitting.
        EXPECT_EQ(rig.quit, c.quit) << c.name;
        // Skip and close must consume their event. The played case queued none. Mode D shows the
        // message without polling, so its Escape is still queued.
        EXPECT_EQ(rig.loop().events.empty(), c.result != MessageStaging::show) << c.name;
    }
}

// The cast is {30, 48, 48}, so the first elder is index 1. No entry is staged: the message alone
// sets model 19830 and a motion chosen by message number. Index 2 keeps its rig model of 102,
// which shows that only the first kind-48 actor is changed.
TEST(DialogueTables, TheElderTakesHisModelAndAMotionByMessage) {
    const struct {
        std::int32_t m;
        std::uint32_t motion;
    } cases[] = {{679, 24419}, {680, 24419}, {681, 24454}, {684, 24447}, {686, 24451},
                 {688, 24447}, {689, 24449}, {692, 24454}, {694, 24449}, {695, 24451},
                 {696, 24447}, {698, 24447}, {699, 24454}, {720, 24454}};
    for (const auto& c : cases) {
        TablesRig rig({30, 48, 48});
        rig.begin(25595, 679);
        stage_dialogue_message(rig.dialogue, c.m);
        EXPECT_EQ(rig.room.placements[1].model, 19830u) << c.m;
        EXPECT_EQ(rig.room.placements[1].motion, c.motion) << c.m;
        EXPECT_EQ(rig.room.placements[2].model, 102u) << c.m;  // only the first elder
    }
}

// Stages the `before` messages, snapshots walker, placements and variant, restores the scene, then
// expects the error. Placements and walker must match the snapshot, so each rule checks its needs
// before moving anyone.
TEST(DialogueTables, MessageRuleFaultsKeepTheStagingOfEarlierMessages) {
    const struct {
        const char* name;
        std::int32_t file, first;
        std::vector<std::uint32_t> cast;
        std::vector<std::uint32_t> missing;
        std::vector<std::int32_t> before;  // staged fine
        std::int32_t m;
        const char* error;
        std::optional<std::int32_t> variant_at_fault{};  // when set before the fault
    } cases[] = {
        {"1737 without its marker", 25607, 1730, {2}, {4758}, {1736}, 1737, "Missing Scripttf marker 4758"},
        {"948 without its marker", 25479, 945, {8}, {4755}, {947}, 948, "Missing Scripttf marker 4755"},
        {"940 without actors", 25479, 931, {}, {}, {939}, 940, "invalid vector subscript"},
        {"J with one actor", 25595, 700, {30}, {}, {}, 701, "invalid vector subscript"},
        {"I without the elder", 25595, 679, {30}, {}, {}, 680, "Missing Elder"},
        {"G short of its three",
         25595,
         661,
         {30},
         {},
         {662, 663, 664, 665},
         662,
         "invalid vector subscript",
         662},
        {"F short of its two", 25583, 413, {30}, {}, {}, 415, "invalid vector subscript"},
        {"Iluin missing", 25583, 420, {30}, {}, {422}, 426, "Missing Iluin"},
        {"Iluin's marker missing", 25583, 420, {2}, {4760}, {427}, 441, "Missing Scripttf marker 4760"},
        {"E short of two", 25587, 349, {30}, {}, {350}, 352, "invalid vector subscript"},
    };
    for (const auto& c : cases) {
        TablesRig rig(c.cast, c.missing);
        const DialogueStaging& staging = rig.begin(c.file, c.first, false);
        // Mode G's companions come with its entry; F and E are staged here
        // without theirs.
        if (has_mode(staging, DialogueMode::g)) stage_dialogue_entry(rig.dialogue);
        for (const std::int32_t m : c.before) stage_dialogue_message(rig.dialogue, m);
        const Walker walker = rig.walker;
        const std::vector<field::InteractionPoint> actors = rig.room.placements;
        const std::int32_t variant = rig.room.variant;
        rig.recast();
        EXPECT_TRUE(raises_by_message([&] { stage_dialogue_message(rig.dialogue, c.m); }, c.error)) << c.name;
        EXPECT_EQ(rig.walker, walker) << c.name;
        EXPECT_EQ(rig.room.placements, actors) << c.name;
        EXPECT_EQ(rig.room.variant, c.variant_at_fault.value_or(variant)) << c.name;
        EXPECT_EQ(rig.cast_dropped(), c.variant_at_fault.has_value()) << c.name;
    }
}

// Message 1048 removes four actors, or all of them when there are fewer. Six actors leave two;
// three, four or none leave an empty list.
TEST(DialogueTables, Message1048WithFewerThanFourActorsEmptiesTheList) {
    for (const std::size_t count : {0u, 3u, 4u, 6u}) {
        TablesRig rig(std::vector<std::uint32_t>(count, 30));
        rig.begin(25479, 1017);
        stage_dialogue_message(rig.dialogue, 1048);
        EXPECT_EQ(rig.room.placements.size(), count >= 4 ? count - 4 : 0) << count;
    }
}

// The parts of a record the presenters fill: `value`, presentation slot 1, and slots 9 to 13 held
// as `shot`.
struct Presented {
    std::int32_t value;
    std::int32_t w1;
    std::array<std::int32_t, 5> shot;  // w9 to w13
};

constexpr std::array<std::int32_t, 5> no_shot{0, 0, 0, 0, 0};

// One rig with an empty cast is reused; `begin` resets the staging for each row. All four
// presenters run in a fixed order on a fresh record, so a row's expected values are what is left
// after all of them. Rows named "over" or "kept" show a later presenter's values standing
// alongside or in place of an earlier one's. Every slot not named in `want` must stay at its
// default.
TEST(DialogueTables, RecordPresentation) {
    const struct {
        const char* name;
        std::int32_t file, first, m;
        std::int32_t answer;
        Presented want;
    } cases[] = {
        {"406", 25583, 406, 406, 0, {3, 6024, {0, 0, 9, 0, 0}}},
        {"407", 25583, 406, 407, 0, {3, 6031, {0, 0, 9, 0, 0}}},
        {"408 after yes", 25583, 406, 408, 1, {1, 5852, {0, 0, 18, 0, 0}}},
        {"408 after no", 25583, 406, 408, 0, {1, 5864, {0, 0, 18, 0, 0}}},
        {"411 after no", 25583, 406, 411, 0, {1, 5864, {0, 0, 21, 0, 0}}},
        {"409 has no rule", 25583, 406, 409, 0, {0, 0, no_shot}},
        {"323", 25587, 320, 323, 0, {3, 6024, {0, 0, 0, 0, 0}}},
        {"330", 25587, 320, 330, 0, {59, 10582, {0, 0, 22, 0, 0}}},
        {"337", 25587, 320, 337, 0, {1, 5864, {0, 0, 22, 0, 0}}},
        {"346", 25587, 320, 346, 0, {1, 5868, {0, 0, 19, 0, 0}}},
        {"1808", 25607, 1790, 1808, 0, {9, 6540, {0, 0, 13, 0, 0}}},
        {"1813", 25607, 1790, 1813, 0, {1, 5852, {0, 0, 9, 0, 0}}},
        {"1843", 25607, 1842, 1843, 0, {8, 6454, {0, 0, 13, 0, 0}}},
        {"1845", 25607, 1842, 1845, 0, {1, 5867, {0, 0, 9, 0, 0}}},
        {"1850 by the list", 25607, 1847, 1850, 0, {25, 7830, {0, 0, 9, 0, 0}}},
        {"1857", 25607, 1847, 1857, 0, {1, 5868, {0, 0, 9, 0, 0}}},
        {"1859", 25607, 1847, 1859, 0, {1, 5867, {0, 0, 9, 0, 0}}},
        {"1864", 25607, 1847, 1864, 0, {1, 5852, {0, 0, 9, 0, 0}}},
        {"1865", 25607, 1847, 1865, 0, {2, 5942, {0, 0, 17, 0, 0}}},
        {"1867", 25607, 1847, 1867, 0, {5, 6196, {0, 0, 9, 0, 0}}},
        {"1868", 25607, 1847, 1868, 0, {9, 6540, {0, 0, 11, 0, 0}}},
        {"1862", 25607, 1847, 1862, 0, {8, 6454, {0, 0, 13, 0, 0}}},
        {"1797 has none", 25607, 1790, 1797, 0, {0, 0, no_shot}},
        {"1799", 25607, 1790, 1799, 0, {2, 5938, {0, 0, 17, 0, 0}}},
        {"1802", 25607, 1790, 1802, 0, {4, 6118, {0, 0, 15, 0, 0}}},
        {"1803", 25607, 1790, 1803, 0, {5, 6196, {0, 0, 9, 0, 0}}},
        {"1807", 25607, 1790, 1807, 0, {1, 5859, {0, 0, 9, 0, 0}}},
        {"1792", 25607, 1790, 1792, 0, {9, 6540, {0, 0, 11, 0, 0}}},
        {"early 1821", 25607, 1818, 1821, 0, {0, 0, {1, 4753, 71, 75, 20}}},
        {"early 1823", 25607, 1818, 1823, 0, {0, 0, {1, 4756, 64, 80, 10}}},
        {"early 1835", 25607, 1818, 1835, 0, {0, 0, {1, 4761, 12, 70, 210}}},
        {"early 1830", 25607, 1818, 1830, 0, {0, 0, {1, 4760, 4, 100, 80}}},
        {"early 1817", 25607, 1816, 1817, 0, {0, 0, {1, 4762, 4, 100, 200}}},
        {"1429 kept from the later row", 25511, 1421, 1429, 0, {0, 0, {1, 4763, 0, 100, 0}}},
        {"1430", 25511, 1421, 1430, 0, {0, 0, {1, 4761, 0, 100, 0}}},
        {"1475", 25511, 1464, 1475, 0, {0, 0, {1, 49, 12, 80, 170}}},
        {"1466", 25511, 1464, 1466, 0, {0, 0, {1, 4762, 20, 100, -50}}},
        {"1346", 25511, 1343, 1346, 0, {0, 0, {1, 4763, 60, 85, 240}}},
        {"1653", 25511, 1636, 1653, 0, {0, 0, {1, 4771, 47, 90, 30}}},
        {"1657", 25511, 1636, 1657, 0, {0, 0, {1, 4764, 58, 70, 330}}},
        {"1724", 25511, 1703, 1724, 0, {0, 0, {1, 9, 17, 70, 110}}},
        {"1776 has none", 25511, 1752, 1776, 0, {0, 0, no_shot}},
        {"1150", 25511, 1097, 1150, 0, {0, 0, {1, 4753, 0, 0, 0}}},
        {"911", 25511, 907, 911, 0, {0, 0, {1, 4786, 460, 100, 100}}},
        {"926 has none", 25511, 907, 926, 0, {0, 0, no_shot}},
        {"993", 25511, 980, 993, 0, {0, 0, {1, 4756, 1, 100, 0}}},
        {"995", 25511, 980, 995, 0, {0, 0, {1, 4756, 29, 100, 0}}},
        {"A before 107", 25579, 104, 105, 0, {0, 0, {1, 4756, 12, 85, 0}}},
        {"A at 108", 25579, 104, 108, 0, {0, 0, {1, 4757, 12, 85, 0}}},
        {"A from 112", 25579, 104, 130, 0, {0, 0, {1, 4758, 12, 85, 0}}},
        {"B", 25511, 229, 230, 0, {0, 0, {1, 4758, 12, 85, 0}}},
        {"K", 25631, 900, 901, 0, {0, 0, {1, 4758, 12, 85, 0}}},
        {"K over the camera table", 25631, 990, 1000, 0, {0, 0, {1, 4758, 12, 85, 0}}},
        {"K from 68", 25631, 68, 69, 0, {0, 0, {1, 4755, 12, 85, 0}}},
        {"K from 204 at 207", 25631, 204, 207, 0, {0, 0, {1, 4757, 12, 85, 3}}},
        {"K from 204 at 210", 25631, 204, 210, 0, {0, 0, {1, 4758, 12, 85, 3}}},
        {"K from 204 at 213", 25631, 204, 213, 0, {0, 0, {1, 4756, 12, 85, 1}}},
        {"K from 204 at 220", 25631, 204, 220, 0, {0, 0, {1, 4757, 12, 85, 3}}},
        {"K from 204 at 222", 25631, 204, 222, 0, {0, 0, {1, 4759, 12, 85, 3}}},
        {"K from 204 at 223", 25631, 204, 223, 0, {0, 0, {1, 4758, 12, 85, 3}}},
        {"204 without a mode", 25479, 204, 215, 0, {0, 0, {1, 4757, 0, 0, 3}}},
        {"25583 at 427", 25583, 420, 427, 0, {0, 0, {1, 4759, 225, 100, 0}}},
        {"25583 at 439", 25583, 420, 439, 0, {0, 0, {1, 4759, 192, 100, 0}}},
        {"F over 25583", 25583, 413, 427, 0, {0, 0, {1, 4760, 36, 100, 110}}},
        {"J", 25595, 700, 705, 0, {0, 0, {1, 4755, 0, 0, 0}}},
        {"I at 684", 25595, 679, 684, 0, {0, 0, {1, 48, 50, 70, 70}}},
        {"I at 692", 25595, 679, 692, 0, {0, 0, {1, 4755, 36, 90, 200}}},
        {"H at 676", 25595, 666, 676, 0, {0, 0, {1, 4758, 84, 90, -40}}},
        {"H at 677", 25595, 666, 677, 0, {0, 0, {1, 4756, 92, 100, 400}}},
        {"G", 25595, 661, 663, 0, {0, 0, {1, 4757, 92, 70, 70}}},
        {"E", 25587, 349, 350, 0, {0, 0, {1, 4765, 12, 85, 0}}},
        {"C at 367", 25587, 353, 367, 0, {0, 0, {1, 4756, 73, 85, 0}}},
        {"C at 374", 25587, 353, 374, 0, {0, 0, {1, 4756, 1, 85, 0}}},
        {"C over a speaker", 25587, 353, 406, 0, {3, 6024, {1, 4756, 29, 85, 0}}},
        {"D at 529", 25587, 523, 529, 0, {0, 0, {1, 4756, 6, 85, 0}}},
        {"D at 535", 25587, 523, 535, 0, {0, 0, {1, 4756, 9, 85, 0}}},
        {"D at 600", 25587, 523, 600, 0, {0, 0, {1, 4756, 29, 85, 0}}},
    };
    TablesRig rig(std::vector<std::uint32_t>{});
    for (const auto& c : cases) {
        rig.begin(c.file, c.first);
        EventRecord record;
        // `answer` only changes message 408's result in these rows: 1 gives slot 1 the value 5852
        // and 0 gives 5864.
        present_speaker(record, c.m, c.answer);
        present_early_camera(record, c.m);
        present_camera_table(record, c.m, false);
        present_mode_camera(rig.dialogue, record, c.m);

        // Built from a default record, so the array comparison also covers every slot the
        // presenters must leave untouched.
        EventRecord expected;
        expected.value = c.want.value;
        expected.presentation[1] = c.want.w1;
        for (std::size_t i = 0; i < 5; ++i) expected.presentation[9 + i] = c.want.shot[i];
        EXPECT_EQ(record.value, expected.value) << c.name;
        EXPECT_EQ(record.presentation, expected.presentation) << c.name;
    }
}

// Message 1748 writes 4757 to slot 10 each time but plays sound 265 only when `first` is true.
// Message 1747 plays nothing even on a first record.
TEST(DialogueTables, Message1748PlaysItsEffectOnTheFirstRecordOnly) {
    // Created once for the whole test; each `take` returns and clears what was played since the
    // last one.
    test_support::SoundLog sounds(16);
    for (const bool first : {true, false}) {
        EventRecord record;
        present_camera_table(record, 1748, first);
        EXPECT_EQ(record.presentation[10], 4757) << first;
        EXPECT_EQ(sounds.take(), first ? std::vector<std::int32_t>{265} : std::vector<std::int32_t>{})
            << first;
    }
    EventRecord record;
    present_camera_table(record, 1747, true);
    EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{});
}

// After mode A's entry has put the walker on marker 4753, message 111 leaves it there. Message 112
// moves it to 4754 and turns it toward 4755. In a rig of another mode, 112 doesn't move the
// walker. Without marker 4754, entry still succeeds, since it needs only 4753 and 4755. Message
// 112 then raises and leaves the walker where entry put it.
TEST(DialogueTables, ModeAStepsToItsMarkerAndFacesTheLastActor) {
    TablesRig rig({30});
    rig.begin(25579, 104);
    stage_dialogue_entry(rig.dialogue);
    face_mode_a(rig.dialogue, 111);
    EXPECT_EQ(rig.walker_at(), marker_at(4753));

    face_mode_a(rig.dialogue, 112);
    EXPECT_EQ(rig.walker_at(), marker_at(4754));
    EXPECT_FLOAT_EQ(rig.walker.heading, toward(marker_at(4754), marker_at(4755)));

    TablesRig other({30});
    other.begin(25631, 900);
    face_mode_a(other.dialogue, 112);
    EXPECT_EQ(other.walker_at(), walker_start);

    TablesRig lost({30}, {4754});
    lost.begin(25579, 104);
    stage_dialogue_entry(lost.dialogue);
    const Walker before = lost.walker;
    EXPECT_TRUE(raises_by_message([&] { face_mode_a(lost.dialogue, 112); }, "Missing workshop marker"));
    EXPECT_EQ(lost.walker, before);
}

// The camp menu counts the items the renderer shows, as in the session.
struct ItemRig : TablesRig {
    test_support::SoundLog sounds{16};

    ItemRig() : TablesRig(std::vector<std::uint32_t>{}) { menu->inventory = &fixture.renderer->inventory; }
    // A reference into the renderer's count table, so tests can both set and read the count of
    // item `id`.
    std::uint8_t& count(std::uint32_t id) { return fixture.renderer->inventory.counts[id]; }
};

// Message 142 takes item 932 and message 87 gives it, each rebuilding the menu's item list from
// the counts and clamping the cursor. The last loop checks that an error leaves both inventory and
// list untouched.
TEST(DialogueTables, Item932IsTakenAt142AndGivenAt87) {
    {
        ItemRig rig;
        rig.count(5) = 2;
        rig.count(932) = 1;
        // After the take, the list {5, 40} shows it is rebuilt from owned counts rather than
        // edited. Item 7 has no count and goes, and 40 appears even though it was never listed.
        rig.count(40) = 3;  // owned, not yet listed
        rig.menu->items = {932, 5, 7};
        rig.menu->item_cursor = 2;
        give_or_take_item_932(rig.dialogue, 142);
        EXPECT_EQ(rig.count(932), 0);
        EXPECT_EQ(rig.menu->items, (std::vector<std::uint32_t>{5, 40}));
        // The cursor was 2; the new list has two items, so it is clamped to index 1.
        EXPECT_EQ(rig.menu->item_cursor, 1);
        EXPECT_EQ(rig.sounds.take(), std::vector<std::int32_t>{});
    }
    {
        ItemRig rig;
        rig.count(932) = 1;
        rig.menu->items = {932};
        rig.menu->item_cursor = -3;
        give_or_take_item_932(rig.dialogue, 142);
        EXPECT_EQ(rig.menu->items, std::vector<std::uint32_t>{});
        // A negative cursor over an empty list ends at 0.
        EXPECT_EQ(rig.menu->item_cursor, 0);
    }
    {
        // Nothing to take: the list stays as it is.
        ItemRig rig;
        rig.menu->items = {5};
        give_or_take_item_932(rig.dialogue, 142);
        EXPECT_EQ(rig.menu->items, std::vector<std::uint32_t>{5});
    }
    {
        ItemRig rig;
        rig.count(5) = 1;
        rig.menu->items = {5};
        // Giving adds 932 after the owned 5 and plays sound 267.
        give_or_take_item_932(rig.dialogue, 87);
        EXPECT_EQ(rig.count(932), 1);
        EXPECT_EQ(rig.menu->items, (std::vector<std::uint32_t>{5, 932}));
        EXPECT_EQ(rig.sounds.take(), std::vector<std::int32_t>{267});

        // Given once: a second 87 changes nothing.
        give_or_take_item_932(rig.dialogue, 87);
        EXPECT_EQ(rig.count(932), 1);
        EXPECT_EQ(rig.sounds.take(), std::vector<std::int32_t>{});
    }
    // With item 983 in the list, both 142 and 87 raise `array_error`. The inventory and the list
    // must be exactly as before the call.
    for (const std::int32_t m : {142, 87}) {
        ItemRig rig;
        rig.count(932) = m == 142 ? 1 : 0;
        rig.menu->items = {5, 983};
        const InventoryBlock before = rig.fixture.renderer->inventory;
        EXPECT_TRUE(
            raises_by_message([&] { give_or_take_item_932(rig.dialogue, m); }, story_test::array_error))
            << m;
        EXPECT_EQ(rig.fixture.renderer->inventory, before) << m;
        EXPECT_EQ(rig.menu->items, (std::vector<std::uint32_t>{5, 983})) << m;
    }
}

}  // namespace dialogue_tables_test
