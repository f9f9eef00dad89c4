#pragma once

// The state the self-test's new game saves before its load run reads it back:
// stage 6 with the party, both salvaged weapons, one Regeneration Kit, eight
// Repair Kits (five bought, three from chest 2416) and chests 2416 and 2417
// open. Where it stands is the caller's.

#include <gtest/gtest.h>

#include <cstdint>

#include "world/session_records.hpp"

namespace test_support {

inline ResumeRecord load_run_checkpoint(std::int32_t map_id, float x, float z) {
    ResumeRecord r;
    r.name = "Aavrin";
    r.map_id = map_id;
    r.x = x;
    r.z = z;
    r.progress.stage = 6;
    r.progress.party_mode = 2;
    r.progress.leader_hp = 170;
    r.has_leader_level = 1;
    r.leader_level = 1;
    r.inventory.counts[478] = 1;
    r.inventory.counts[550] = 1;
    r.inventory.counts[858] = 1;
    r.inventory.counts[852] = 5;
    EXPECT_TRUE(open_chest(r.inventory, 2416, 852, 3));
    EXPECT_TRUE(open_chest(r.inventory, 2417, 300, 1));
    return r;
}

}  // namespace test_support
