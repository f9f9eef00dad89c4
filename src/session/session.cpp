/*
 * Builds a session around its loaded room and walker. The initializers run in the header's member
 * order. prepare_party runs among them through party_ready_, after the event state and frame
 * renderer and before the values and contexts. That way the camp menu exists when the dialogue
 * context binds to it, and the story's battle callback captures the session itself.
 */
#include "session/session.hpp"

#include <cstdlib>
#include <memory>
#include <utility>

#include "battle/game_data.hpp"
#include "data/archive.hpp"
#include "menus/camp_menu.hpp"
#include "session/battle_start.hpp"
#include "story/story_steps.hpp"

namespace {

constexpr std::int32_t event_file_entry = 17133;
constexpr std::uint32_t repair_kit = 852;
constexpr std::uint32_t regeneration_kit = 858;

// Tools 2 and 7 get their own party mode and formation in prepare_party.
bool battle_simulator(const DevSelection& dev) {
    return dev.tool == 2 || dev.tool == 7;
}

// Every story value at its start, the current trigger the walker's.
StoryValues story_values(std::int32_t trigger) {
    StoryValues values;
    values.trigger = trigger;
    return values;
}

}  // namespace

Session::Session(SessionStart start, const SaveStorage& storage_in, field::Room start_room,
                 Walker start_walker)
    : renderer(start.renderer),
      archive(std::move(start.archive)),
      mods(std::move(start.mods)),
      player_name(std::move(start.player_name)),
      glyphs(start.glyphs),
      self_test(start.self_test),
      self_test_hooks(start.self_test_hooks),
      storage(storage_in),
      record(std::move(start.record)),
      dev(start.dev),
      start_stage(start.stage),
      services(std::move(start.services)),
      room(std::move(start_room)),
      walker(std::move(start_walker)),
      // A resumed game and a developer run start from progress of their own,
      // so the opening's init script does not run.
      events(archive, mods, player_name, record.has_value() || dev.tool != 0),
      frame(renderer, glyphs, services, default_gpu_backend(), start.raster_threads),
      party_ready_(prepare_party()),
      values(story_values(find_trigger(walker, room))),
      scene{.archive = archive,
            .mods = mods,
            .room = room,
            .walker = walker,
            .events = events,
            .frame = frame,
            .renderer = renderer,
            .glyphs = glyphs,
            .player_name = player_name,
            .quit = quit,
            .self_test = self_test,
            .dev = dev,
            .screenshots = std::getenv("OSTRANE_SMOKE_SHOTS") != nullptr,
            .full_intro = self_test && std::getenv("OSTRANE_FULL_INTRO") != nullptr,
            .services = services},
      dialogue{.scene = scene,
               .event_data = read_asset(archive, mods, event_file_entry).bytes,
               .choice_answer = -1,
               .camp_menu = *frame.camp_menu},
      story(make_story_context(scene, dialogue, battle, values, storage,
                               [this](const EncounterRoll& roll, std::int32_t arena, bool keep) {
                                   // The arena id is passed to start_field_battle cast to
                                   // unsigned.
                                   start_field_battle(*this, roll, static_cast<std::uint32_t>(arena), keep);
                               })) {
    // Set in the body because the radius is read from dialogue.event_data, which is built last but
    // one.
    leash_radius = static_cast<float>(read_event_constant(dialogue.event_data));
}

Session::PartyReady Session::prepare_party() {
    frame.archive_path = archive;
    frame.mods_folder = mods;
    // No record gives 1. A record gives 1 only when its camera_follow is nonzero.
    frame.camera_follow = !record || record->camera_follow != 0 ? 1 : 0;

    if (record) {
        frame.inventory = record->inventory;
        events.leader_level = record->leader_level;
        import_progress(events, record->progress);
    }

    // A developer run imports a new progress block at its start stage with the leader at full
    // health. This happens after any record's progress has been imported.
    if (dev.tool != 0) {
        ProgressBlock progress;
        progress.stage = static_cast<std::uint16_t>(start_stage);
        progress.leader_hp = static_cast<std::uint16_t>(max_hp_of(character_stats(events.glbdata, 0), 0));
        // dev.party 0 gives formation 1 and the default party mode; any positive party gives party
        // mode 2 and formation 0.
        if (battle_simulator(dev)) {
            if (dev.party > 0) progress.party_mode = 2;
            progress.formation = dev.party == 0 ? 1 : 0;
        } else {
            // For example, stage 5 outside the guest set gets party mode 2, while stage 3 keeps
            // the default.
            if (progress.stage >= 4 && !in_guest_stage_set(progress)) progress.party_mode = 2;
            progress.formation = 0;
        }
        import_progress(events, progress);
        frame.inventory.counts.at(repair_kit) = 8;
        frame.inventory.counts.at(regeneration_kit) = 1;
    }

    // Holds pointers to the inventory, leader level and player name. The last flag is true only
    // when a record has a leader level.
    frame.camp_menu =
        std::make_unique<CampMenu>(renderer, glyphs, events.glbdata, &frame.inventory, &events.leader_level,
                                   &player_name, record.has_value() && record->has_leader_level != 0);
    frame.camp_menu->progress = &events.progress;
    frame.instant_text = self_test || dev.probe ? 1 : 0;
    return {};
}
