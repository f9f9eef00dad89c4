#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "field/room.hpp"
#include "world/event_record.hpp"

struct Session;
struct ShopState;
struct SmokeContext;
struct Walker;

// Loads every town with its gates, interaction points and facilities, saves
// at each inn into a second save file, and requires the totals.
void smoke_town_audit(SmokeContext& context);

// A town the audit visits: the odd id it names and the room it loads (two ids
// stand for the rooms 6 and 5, which have no odd id of their own).
struct SmokeTown {
    std::int32_t named = 0;
    std::uint32_t room = 0;
};
std::vector<SmokeTown> smoke_towns();

// What the audit counted so far.
struct TownAuditCounts {
    std::int32_t facility_saves = 0;
    std::int32_t towns = 0;
    std::int32_t points = 0;
    std::int32_t stocked_shops = 0;
    std::int32_t gates = 0;
};

// One town: its "Checking town" line, the Quanli hall's aisle and table, the
// cast (drawn and counted in Durnhelm), every gate, interaction point and
// facility; adds to `counts`.
void smoke_check_town(Session& session, const SmokeTown& town, TownAuditCounts& counts);

// Room 17765's hall: from the aisle at (-1.6, -3) a run of 0.6 s stops at the
// table, between z -2.9 and -0.5 ("Quanli aisle", "Quanli table"); prints
// where. `walker` itself stays where it is.
void smoke_quanli_table(const Walker& walker);

// Takes each gate of the town that leads elsewhere than the world map (but a
// gate that stays shut and the Black Market's own exits): the room beyond
// must load with a floor under its arrival. Returns how many it took.
std::int32_t smoke_town_gates(const Session& session, const field::Room& room);

// Stands `walker` within reach of each placed object of `room` so that the
// object is the one in front, trying every reach from the object's own inward
// and 32 headings at each; returns how many objects it placed. Raises "No
// interaction point for <id>" for an object it cannot reach.
std::int32_t smoke_town_interaction_points(const field::Room& room, Walker& walker);

// Opens what each placed object of `room` offers, as a confirm in front of it
// would (room 17939's innkeeper offers the inn after a greeting of its own),
// and checks it as `smoke_town_facility` does.
void smoke_town_facilities(Session& session, const field::Room& room, const Walker& walker,
                           TownAuditCounts& counts);

// The facility an object opened (`shop`, with its page in `message`): an inn
// must offer "Save", and a save of the session at `walker` into the second
// save file must read back (else "Missing facility save command" or "Facility
// save round trip <room>"); a shop with stock counts as stocked.
void smoke_town_facility(Session& session, const ShopState& shop, const std::optional<EventRecord>& message,
                         const field::Room& room, const Walker& walker, TownAuditCounts& counts);
