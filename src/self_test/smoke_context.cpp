/*
 * Binds the self-test context's references to the session's members and hooks up the run's
 * operations. It also builds a resume record from the live session.
 */
#include "self_test/smoke_context.hpp"

#include "render/hud_resources.hpp"
#include "self_test/session_ops.hpp"
#include "session/session.hpp"
#include "world/resume_record.hpp"

SmokeContext::SmokeContext(Session& s)
    : session(s),
      room(s.room),
      walker(s.walker),
      events(s.events),
      frame(s.frame),
      camp(camp_menu(s)),
      shop(s.shop),
      message(s.message),
      battle(s.battle),
      battle_setup(s.battle_setup),
      storage(s.storage),
      current_trigger(s.values.trigger),
      notice(s.values.toast),
      scripted_answer(s.dialogue.self_test_answer),
      last_answer(s.dialogue.choice_answer),
      save_point_prompt(s.save_point_prompt),
      quit(s.quit),
      market_selector(s.values.lift_floor),
      subtitle_count(s.scene.subtitle_counter),
      story_battle(s.values.story_battle),
      stage31_battle(s.values.hall_battle),
      overworld_return_pending(s.overworld_return_pending) {
    // The operations are built over this context, so it must stay where it is for the whole run.
    run.ops = session_smoke_ops(*this);
    run.shots = s.scene.screenshots;
}

SmokeContext::~SmokeContext() = default;

// Gathers the walker, player name, follow camera, inventory and story events that the record is
// built from.
ResumeRecord fresh_record(const SmokeContext& context) {
    return build_resume_record(context.walker, context.session.player_name, context.frame.camera_follow,
                               context.frame.inventory, context.events);
}
