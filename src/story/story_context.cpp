/*
 * Builds the StoryContext the session hands to the story dispatcher. Each value field is a
 * reference to the matching StoryValues member, so whatever the scenes change stays in the
 * session's values. The caption, cinema and dialogue players are captureless lambdas that reach
 * the scene or dialogue context through the context argument they are given.
 */
#include "story/story_context.hpp"

#include "story/caption_cards.hpp"
#include "story/cinema_player.hpp"
#include "story/dialogue_runner.hpp"

StoryContext make_story_context(SceneContext& scene, DialogueContext& dialogue, BattleScene& battle,
                                StoryValues& values, const SaveStorage& storage,
                                StoryContext::BattleStarter start_battle) {
    // Designated initializers must follow StoryContext's member order. Only references into
    // `values` are kept, so the values, scene, dialogue, battle and storage must all outlive the
    // returned context.
    return StoryContext{
        .scene = scene,
        .dialogue = dialogue,
        .battle = battle,
        .storage = storage,
        .trigger = values.trigger,
        .toast = values.toast,
        .story_battle = values.story_battle,
        .stage24_point = values.stage24_point,
        .hall_battle = values.hall_battle,
        .courtyard_battle = values.courtyard_battle,
        .opening_done = values.opening_done,
        .prison_countdown = values.prison_countdown,
        .prison_clock = values.prison_clock,
        .lift_floor = values.lift_floor,
        .encounter_roll = values.encounter_roll,
        .play_captions = [](StoryContext& context,
                            std::int32_t set) { return show_caption_cards(context.scene, set); },
        .play_cinema = [](StoryContext& context,
                          std::int32_t n) { return play_cinema_scene(context.scene, n); },
        .play_dialogue =
            [](StoryContext& context, std::int32_t file, std::int32_t first, std::int32_t last,
               BattleScene* shown) { play_story_dialogue(context.dialogue, file, first, last, shown); },
        .start_battle = std::move(start_battle),
    };
}
