#include "self_test/walk_khoros02_steps.hpp"

#include <stdexcept>

#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/walkthrough.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "world/resume_record.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::size_t card = 936;
constexpr std::size_t repair_kit = 852;
constexpr std::size_t regeneration_kit = 858;

void card_taken(SmokeContext& c) {
    auto& held = c.frame.inventory.counts.at(card);
    c.run.noted.at(card_count_slot) = held;
    held = 0;
}

void card_returned(SmokeContext& c) {
    c.frame.inventory.counts.at(card) = static_cast<std::uint8_t>(c.run.noted.at(card_count_slot));
}

// Each DN10 battle starts with 99 Repair Kits and 50 Regeneration Kits.
void dn10_kits(SmokeContext& c) {
    c.frame.inventory.counts.at(repair_kit) = 99;
    c.frame.inventory.counts.at(regeneration_kit) = 50;
    sync_inventory_list(c.camp);
}

// What both passes of Lissel's recruitment start from.
void lissel_start(SmokeContext& c) {
    c.lissel_record = fresh_record(c);
    c.lissel_inventory_ids = c.camp.items;
}

// The second pass starts where the first did: progress, inventory and its
// list, the room at the recruitment's marker and a walker new to it.
void lissel_restart(SmokeContext& c) {
    if (!c.lissel_record) throw std::logic_error("Lissel's recruitment has no record to restart from");
    const ResumeRecord& start = *c.lissel_record;
    c.run.ops.import_progress(start.progress);
    c.frame.inventory = start.inventory;
    c.camp.items = c.lissel_inventory_ids;
    sync_inventory_list(c.camp);
    c.run.ops.reload_room(RoomReloadStep{18183, 3067, false, 0, 0, 0, false, true});
    c.walker = Walker(c.room);
    c.current_trigger = 0;
}

constexpr SmokeProcedure khoros02_procedures[] = {
    {card_taken_procedure, card_taken},         {card_returned_procedure, card_returned},
    {dn10_kits_procedure, dn10_kits},           {lissel_start_procedure, lissel_start},
    {lissel_restart_procedure, lissel_restart},
};

}  // namespace

std::span<const SmokeProcedure> smoke_khoros02_procedures() {
    return khoros02_procedures;
}
