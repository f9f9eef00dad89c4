/*
 * Runs one story conversation message by message. It reads the message file and any companion
 * event scripts, and saves the walker and room into the context's staging. The staging calls then
 * pick modes and stage the entry. For each message it loads the pages and passes every page
 * through the event-script steps, the presentation calls and the self-test naming, then shows it
 * until it is confirmed. The staging in the context is the state shared with the staging calls. It
 * must be filled before choose_staging_modes and stage_dialogue_entry run, and
 * end_dialogue_staging runs only when the message loop ends without returning early.
 */
#include "story/dialogue_runner.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <deque>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/battle_scene.hpp"
#include "data/archive.hpp"
#include "media/game_audio.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "render/draw_frame.hpp"
#include "render/frame_renderer.hpp"
#include "render/message_box.hpp"
#include "story/dialogue_context.hpp"
#include "story/dialogue_steps.hpp"
#include "story/dialogue_tables.hpp"
#include "story/messages.hpp"
#include "story/scene_context.hpp"
#include "world/event_record.hpp"
#include "world/walker.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Frame time given to every draw_frame call of the wait loop: one sixtieth of a second per pass,
// however long the pass took.
constexpr float dialogue_frame_time = 1.0f / 60.0f;
// Pause between polling passes, 16 ms in nanoseconds. It is skipped under the self-test, which
// leaves after one drawn frame.
constexpr std::uint64_t poll_wait_ns = 16'000'000;
// Sound id played when up or down moves the choice cursor.
constexpr std::int32_t cursor_sound = 261;
// Sound id played once a page is confirmed, under the self-test too.
constexpr std::int32_t confirm_sound = 316;

// What one call reads and keeps until it returns.
struct DialogueFiles {
    // The whole message file of the call; load_message cuts each message's pages from it.
    Bytes messages;
    Bytes companion;         // empty when the call has none
    Bytes second_companion;  // only for message file 25487
    // Non-empty only for calls that start at message 4751 or 4752; given to load_message with the
    // player name.
    std::string context_name;
};

// Inclusive at both ends: in_range(778, 726, 778) is true and in_range(779, 726, 778) is false.
bool in_range(std::int32_t m, std::int32_t from, std::int32_t to) {
    return m >= from && m <= to;
}

// The dialogue steps that copy a page's speaker, picture and placement from
// the event script that showed it on the disc.
void run_dialogue_steps(const DialogueContext& context, const DialogueFiles& files, std::int32_t file,
                        std::int32_t m, EventRecord& record) {
    // Every step writes the same value, picture and word fields. Where more than one step applies
    // to a page, the later call decides what the page keeps.
    const std::span<const std::uint8_t> events = context.event_data;
    const std::span<const std::uint8_t> companion = files.companion;
    // In file 25483, messages from 1522 up take their fields from the companion script, except
    // 1544 and 1630.
    if (file == 25483 && m >= 1522 && m != 1544 && m != 1630) dialogue_step_1522(companion, record);
    if (file == 25567) dialogue_step_1217(companion, record);
    if (in_range(m, 1002, 1016) || in_range(m, 1074, 1081) || in_range(m, 1191, 1209) ||
        in_range(m, 1293, 1306) || in_range(m, 1349, 1371) || in_range(m, 1506, 1519)) {
        dialogue_step_1002(events, record);
    }
    // Set only when the file-25511 branch ran, and then it keeps dialogue_step_545 off for the
    // same page.
    bool step_599 = false;
    // At most one of these four steps runs for a page. The message ranges are tested first, so the
    // file-25511 branch only sees messages outside all of them.
    if (in_range(m, 832, 905)) {
        dialogue_step_832(companion, record);
    } else if (in_range(m, 710, 724) || (in_range(m, 726, 778) && m != 755) || in_range(m, 780, 793) ||
               in_range(m, 798, 810) || in_range(m, 827, 831)) {
        // Pages from 725 to 826 read the companion script and the others read the event data: m =
        // 730 uses the companion, while m = 715 and m = 828 use event_data.
        dialogue_step_710(in_range(m, 725, 826) ? companion : events, record);
    } else if (in_range(m, 634, 660)) {
        // Messages 634 to 638 read the companion script; 639 to 660 read the event data.
        dialogue_step_634(m <= 638 ? companion : events, record);
    } else if (file == 25511 && m != 598 && m != 626) {
        dialogue_step_599(companion, record);
        step_599 = true;
    }
    if (!step_599 && file == 25563) dialogue_step_545(companion, record);
    if (in_range(m, 295, 320)) dialogue_step_295(events, record);
    if (in_range(m, 446, 453)) dialogue_step_446(events, record);
    // For file 25487 the second companion script serves 454 to 515, while 446 to 453 above come
    // from the event data.
    if (file == 25487 && in_range(m, 454, 515)) dialogue_step_446(files.second_companion, record);
    if (in_range(m, 395, 405)) dialogue_step_395(events, record);
}

// Messages whose first page the self-test photographs.
constexpr std::int32_t shot_messages[][2] = {
    {58, 60},     {68, 68},     {69, 69},     {87, 87},     {94, 94},     {101, 101},   {104, 104},
    {107, 107},   {112, 112},   {119, 119},   {129, 129},   {142, 142},   {155, 155},   {176, 176},
    {182, 182},   {194, 194},   {201, 201},   {204, 204},   {208, 208},   {212, 212},   {213, 213},
    {217, 217},   {219, 219},   {222, 222},   {227, 229},   {238, 238},   {240, 240},   {244, 244},
    {245, 245},   {249, 249},   {256, 256},   {259, 259},   {262, 262},   {273, 273},   {279, 281},
    {285, 285},   {294, 294},   {295, 295},   {299, 301},   {307, 307},   {318, 318},   {321, 321},
    {322, 322},   {324, 326},   {330, 330},   {333, 337},   {339, 339},   {340, 340},   {349, 349},
    {351, 353},   {356, 356},   {359, 359},   {367, 367},   {374, 374},   {376, 376},   {395, 395},
    {398, 398},   {402, 402},   {404, 404},   {405, 405},   {407, 411},   {413, 413},   {415, 415},
    {419, 419},   {421, 421},   {424, 428},   {433, 433},   {439, 439},   {440, 440},   {444, 446},
    {448, 448},   {453, 456},   {463, 463},   {465, 465},   {468, 468},   {478, 478},   {479, 479},
    {485, 485},   {486, 486},   {496, 496},   {501, 501},   {515, 515},   {518, 518},   {523, 523},
    {530, 530},   {535, 537},   {544, 544},   {545, 545},   {552, 552},   {553, 553},   {556, 556},
    {557, 557},   {561, 561},   {573, 573},   {576, 576},   {587, 587},   {596, 596},   {598, 598},
    {599, 599},   {602, 602},   {603, 603},   {607, 607},   {609, 609},   {626, 626},   {631, 631},
    {633, 635},   {638, 640},   {647, 647},   {651, 651},   {656, 656},   {657, 657},   {660, 660},
    {661, 661},   {664, 666},   {670, 670},   {673, 673},   {678, 678},   {679, 679},   {685, 685},
    {697, 697},   {699, 699},   {700, 700},   {704, 704},   {709, 709},   {710, 710},   {715, 715},
    {720, 720},   {724, 726},   {729, 729},   {731, 731},   {733, 733},   {734, 734},   {736, 739},
    {744, 744},   {749, 749},   {755, 755},   {756, 756},   {759, 759},   {765, 765},   {772, 772},
    {778, 780},   {783, 783},   {784, 784},   {787, 787},   {793, 793},   {794, 794},   {798, 798},
    {799, 799},   {804, 806},   {809, 809},   {810, 810},   {827, 834},   {841, 841},   {842, 842},
    {853, 853},   {855, 858},   {861, 861},   {862, 862},   {870, 870},   {875, 877},   {879, 879},
    {883, 883},   {888, 888},   {890, 890},   {891, 891},   {895, 1096},  {1098, 1098}, {1101, 1101},
    {1104, 1104}, {1108, 1108}, {1109, 1109}, {1146, 1146}, {1148, 1148}, {1155, 1155}, {1165, 1165},
    {1178, 1178}, {1181, 1181}, {1185, 1185}, {1191, 1193}, {1195, 1195}, {1209, 1209}, {1217, 1371},
    {1421, 1868}, {3952, 3952}, {4749, 4753}, {4756, 4756}};

// Linear scan of the inclusive runs; the run {895, 1096} alone covers 202 messages.
bool photographed(std::int32_t m) {
    for (const auto& run : shot_messages) {
        if (in_range(m, run[0], run[1])) return true;
    }
    return false;
}

struct ChoiceShot {
    std::int32_t m;
    const char* other;  // with the answer the record does not hold by default
    const char* kept;
};

constexpr ChoiceShot choice_shots[] = {
    {323, "durnhelm-no.bmp", "durnhelm-yes.bmp"},     {406, "halloway-radio.bmp", "halloway-charge.bmp"},
    {420, "constable-no.bmp", "constable-yes.bmp"},   {630, "lissel-objection.bmp", "lissel-accept.bmp"},
    {851, "malvek-refuse.bmp", "malvek-accept.bmp"},  {997, "palace-fennic.bmp", "palace-morvath.bmp"},
    {1082, "market-leave.bmp", "market-ticket.bmp"},  {1097, "prison-second.bmp", "prison-first.bmp"},
    {1179, "dorrac-decline.bmp", "dorrac-join.bmp"},  {1343, "flight-wait.bmp", "flight-go.bmp"},
    {1494, "child-friend.bmp", "child-fight.bmp"},    {1636, "skarn-pirates.bmp", "skarn-durnhelm.bmp"},
    {1762, "briefing-more.bmp", "briefing-skip.bmp"}, {1830, "sandreach-repeat.bmp", "sandreach-accept.bmp"},
    {3953, "inn-decline.bmp", "inn-accept.bmp"},
};

std::string choice_shot_name(std::int32_t m, bool other) {
    // Messages 268 and 852 get one name, whichever answer is taken.
    if (m == 268) return "jorvo-choice.bmp";
    if (m == 852) return "malvek-reconsider.bmp";
    for (const ChoiceShot& shot : choice_shots) {
        if (shot.m == m) return other ? shot.other : shot.kept;
    }
    // Any choice message not named above falls back to this pair.
    return other ? "bruk-refuse.bmp" : "bruk-accept.bmp";
}

// The self-test's screenshot names, and its pick of an answer, which holds
// with or without screenshots so that a run takes the same path either way.
void self_test_record(DialogueContext& context, std::int32_t m, EventRecord& record, std::size_t index,
                      std::size_t count) {
    SceneContext& scene = context.scene;
    std::string name;
    // Applies to the pages after the first of message 1327: with three pages, index 1 gets
    // letter-middle and index 2 gets letter-end.
    if (m == 1327 && index > 0) name = index + 1 == count ? "letter-end.bmp" : "letter-middle.bmp";
    // Applies to first pages only. In room 18651, messages above 4752 use the dn24 prefix, so 4753
    // gives dn24-4753.bmp there and story4753.bmp elsewhere.
    if (index == 0 && photographed(m)) {
        name = scene.room.room_id == 18651 && m > 4752 ? fmt::format("dn24-{}.bmp", m)
                                                       : fmt::format("story{}.bmp", m);
    }
    // A choice page's name replaces any name set above. The answer flip happens here, before the
    // page is shown, so wait_for_record reports the flipped answer.
    if (scene.self_test && !record.choice_pages.empty()) {
        if (record.choice_pages.size() != 2) throw std::runtime_error("Bruk choices");
        const bool other = context.self_test_answer != 0;
        // Swaps answers 0 and 1 of the two-answer choice.
        if (other) record.selected = record.selected == 0 ? 1 : 0;
        name = choice_shot_name(m, other);
    }
    // Only a non-empty name asks the frame renderer for a shot, and only with screenshots on.
    if (scene.screenshots && !name.empty()) scene.frame.pending_screenshot = name;
}

bool is_up(SDL_Keycode key) {
    return key == SDLK_UP || key == SDLK_w;
}

bool is_down(SDL_Keycode key) {
    return key == SDLK_DOWN || key == SDLK_s;
}

bool is_confirm(SDL_Keycode key) {
    return key == SDLK_RETURN || key == SDLK_SPACE || key == SDLK_x;
}

// Shows the record until it is confirmed. False when the window was closed.
bool wait_for_record(DialogueContext& context, EventRecord& record) {
    SceneContext& scene = context.scene;
    // Draws once per pass, then handles every pending event. Under the self-test the page counts
    // as confirmed after its first frame.
    for (;;) {
        draw_frame(scene.frame, scene.renderer, scene.room, scene.walker, scene.player_name,
                   dialogue_frame_time, nullptr, &record, 0, nullptr, 0);
        bool done = scene.self_test;
        if (!done) {
            SDL_Event event;
            while (scene.services.poll(event)) {
                if (event.type == SDL_QUIT) {
                    scene.quit = true;
                    return false;
                }
                // Only fresh key presses act, so a held key moves the cursor once.
                if (event.type != SDL_KEYDOWN || event.key.repeat != 0) continue;
                const SDL_Keycode key = event.key.keysym.sym;
                const std::uint64_t count = record.choice_pages.size();
                // Up adds count - 1 and down adds 1, modulo count, so the cursor wraps. With 3
                // answers and selected 0, up gives (0 + 3 + 2) % 3 = 2; with 2 answers, up and
                // down both toggle.
                if (count > 0 && (is_up(key) || is_down(key))) {
                    const std::uint64_t step = is_up(key) ? count - 1 : 1;
                    record.selected = (record.selected + count + step) % count;
                    play_sound(cursor_sound);
                } else if (is_confirm(key) && !consume_message_confirm(scene.frame, record)) {
                    done = true;
                }
            }
        }
        // Events that follow the confirm in the same batch are still handled first, so a later
        // arrow key or a quit in that batch still counts.
        if (done) break;
        scene.services.delay(poll_wait_ns);
    }
    // Only pages with choices update choice_answer, so it keeps the answer of the last choice page
    // seen. A window closed at a choice leaves it unchanged.
    if (!record.choice_pages.empty()) context.choice_answer = static_cast<std::int32_t>(record.selected);
    play_sound(confirm_sound);
    return true;
}

void read_companions(const DialogueContext& context, std::int32_t file, std::int32_t first,
                     DialogueFiles& files) {
    const SceneContext& scene = context.scene;
    // With no companion file, files.companion stays empty and the steps that read it get an empty
    // span.
    if (const std::optional<std::int32_t> companion = companion_event_file(file, first)) {
        files.companion = read_asset(scene.archive, scene.mods, *companion).bytes;
    }
    if (file == 25487) {
        // The second script is chosen by the call's first message alone, and that one script
        // serves every message of the call.
        files.second_companion = read_asset(scene.archive, scene.mods, first < 501 ? 17138 : 17189).bytes;
    }
    if (first == 4751 || first == 4752) {
        // The place the talk happens at is named by an item of the game data.
        files.context_name = item_name(context.camp_menu.glbdata, 936);
    }
}

}  // namespace

// The record keeps a pointer to `battle`, so the battle must outlive the page's display.
void show_over_battle(EventRecord& record, BattleScene& battle) {
    record.is_battle = true;
    record.host_battle = &battle;
    record.leader_status = battle.setup.leader;
}

void play_story_dialogue(DialogueContext& context, std::int32_t file, std::int32_t first, std::int32_t last,
                         BattleScene* battle) {
    SceneContext& scene = context.scene;
    DialogueFiles files;
    files.messages = read_asset(scene.archive, scene.mods, file).bytes;

    DialogueStaging& staging = context.staging;
    // Replaces the whole staging, clearing the modes. It saves the walker's position and heading
    // and the room's variant and actor count before any staging call can move them.
    staging = DialogueStaging{.file = file,
                              .first = first,
                              .last = last,
                              .battle = battle,
                              .modes = {},
                              .walker_x = scene.walker.x,
                              .walker_y = scene.walker.y,
                              .walker_z = scene.walker.z,
                              .walker_heading = scene.walker.heading,
                              .variant = scene.room.variant,
                              .actor_count = scene.room.placements.size()};
    // Modes are picked from the file and first message now held in the staging; the companion
    // scripts are read only after that.
    choose_staging_modes(staging);

    read_companions(context, file, first, files);

    // Stages the room and walker once for the whole call, before the first message.
    stage_dialogue_entry(context);

    for (std::int32_t m = first; m <= last; ++m) {
        // A quit flag seen between messages leaves the loop but still runs the end staging, unlike
        // a window closed during a page, which returns at once.
        if (scene.quit) break;
        const MessageStaging next = stage_dialogue_message(context, m);
        // stop returns without end_dialogue_staging; next skips the message without loading its
        // pages.
        if (next == MessageStaging::stop) return;
        if (next == MessageStaging::next) continue;

        std::deque<EventRecord> queue =
            load_message(files.messages, m, scene.player_name, files.context_name);
        if (queue.empty()) throw std::runtime_error("Missing story dialogue");
        const std::size_t count = queue.size();
        // Per page, the script steps run first so the presentation calls see the speaker, picture
        // and word they copied. The self-test naming runs last so that its answer flip is what
        // gets shown.
        for (std::size_t index = 0; index < count; ++index) {
            EventRecord& record = queue[index];
            run_dialogue_steps(context, files, file, m, record);
            present_speaker(record, m, context.choice_answer);
            present_early_camera(record, m);
            if (battle != nullptr) show_over_battle(record, *battle);
            // Both run for every page of m, not once per message.
            give_or_take_item_932(context, m);
            face_mode_a(context, m);
            present_camera_table(record, m, index == 0);
            present_mode_camera(context, record, m);
            self_test_record(context, m, record, index, count);
            // A closed window returns here without the end staging or the closing log line.
            if (!wait_for_record(context, record)) return;
        }
    }

    // Reached after the last message or a quit; the saved staging is put back before the log line
    // is printed and flushed.
    end_dialogue_staging(context);
    fmt::print("Story dialogue {} {}\n", first, last);
    std::fflush(stdout);
}
