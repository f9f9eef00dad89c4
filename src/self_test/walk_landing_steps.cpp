/*
 * Carries out the landing's three named procedures, each reading or rewriting the shared
 * SmokeContext directly: it places the walker, checks a party slot's HP, or rolls the run back to
 * state kept at the Veloria return and Fort Vessin.
 */
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "render/frame_renderer.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "self_test/walk_landing.hpp"
#include "self_test/walkthrough.hpp"
#include "story/event_state.hpp"

void smoke_stand_outside_circle(SmokeContext& context) {
    const field::TriggerCircle& circle = context.room.event_circle;
    // The offset is the radius plus one along -x. For a circle at x = 100 with radius 20, the
    // walker stands at 79, one unit past the edge.
    context.walker.x = circle.x - (circle.radius + 1.0f);
    context.walker.y = circle.y;
    context.walker.z = circle.z;
    context.current_trigger = 0;
}

void smoke_check_rejoined_hp(SmokeContext& context) {
    // Jorvo's HP is capped at his maximum: a stored 300 with a maximum of 250 expects 250, and a
    // stored 120 expects 120.
    const std::int32_t stored = context.events.progress.guest_a.hp;
    if (slot_hp(context.camp, 2) != std::min(slot_max_hp(context.camp, 2), stored))
        smoke_fail("Jorvo roster save");
}

void smoke_roll_back(SmokeContext& context) {
    if (!context.veloria_record)
        throw std::logic_error("The self-test roll-back has no record kept at the Veloria return");
    const ResumeRecord& kept = *context.veloria_record;
    FrameRenderer& frame = context.frame;

    context.run.ops.return_to_overworld(3534);
    frame.animation_clock = context.vessin_animation_clock;
    // The HUD set aside at Fort Vessin takes its slot back; the one the
    // renderer loaded since is destroyed with the move.
    frame.field_hud = std::move(context.vessin_field_hud);
    context.events.leader_level = context.vessin_leader_level;
    // Stage 6 and vars[6] are set after this import, so they override whatever stage the Veloria
    // record carried.
    context.run.ops.import_progress(kept.progress);
    frame.inventory = kept.inventory;
    context.camp.items = context.veloria_inventory_ids;
    frame.object_anim_id = 0;  // no chest is being opened
    context.events.progress.stage = 6;
    context.events.vars[6] = 6;  // the stage's mirror
    frame.inventory.counts[932] = 0;
    sync_inventory_list(context.camp);
}
