/*
 * Checks a session resumed from the self-test's checkpoint. resumed_intact tests the queue, the
 * given progress and the fresh record's name, counts, level and chest flags in turn, and
 * smoke_check_resume either fails the run or returns the Resumed line.
 */
#include "self_test/load_run.hpp"

#include "self_test/smoke_output.hpp"

namespace {

bool resumed_intact(const ResumeRecord& given, const ResumeRecord& fresh, bool queue_empty) {
    // Any event still queued after the first frame fails the check at once.
    if (!queue_empty) return false;
    const ProgressBlock& p = given.progress;
    if (p.stage != 6 || p.party_mode != 2 || p.leader_hp == 0) return false;
    const InventoryBlock& inventory = fresh.inventory;
    if (inventory.counts[478] < 1 || inventory.counts[550] < 1) return false;
    if (!resume_equal(fresh, given)) return false;
    if (fresh.name != "Aavrin") return false;
    if (inventory.counts[858] != 1 || inventory.counts[852] != 8 || inventory.counts[888] != 0) return false;
    if (fresh.leader_level != 1) return false;
    if (!has_flag(inventory, 2417)) return false;
    // Chest 2416 was opened before the save: a second opening must be refused.
    InventoryBlock trial = inventory;
    // The check runs on a copy, so the fresh inventory is left unchanged; open_chest must report
    // failure.
    return !open_chest(trial, 2416, 852, 3);
}

}  // namespace

std::string smoke_check_resume(const ResumeRecord& given, const ResumeRecord& fresh, bool queue_empty) {
    if (!resumed_intact(given, fresh, queue_empty)) smoke_fail("Resume lost player state");
    return "Resumed " + fresh.name + " at " + smoke_float(fresh.x) + ", " + smoke_float(fresh.z);
}
