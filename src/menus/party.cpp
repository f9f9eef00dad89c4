/*
 * Answers the camp menu's party-slot questions from its progress block: how many slots exist, each
 * slot's name, level, HP and max HP, and whether an item applies. Slot 0 uses the leader level and
 * stats[0], slot 1 uses member2 with stats[1], and higher slots use the triple guest_triple picks,
 * with stats chosen from the guest id by stats_index. Without a progress block most queries fall
 * back to leader-only values.
 */
#include "menus/party.hpp"

#include <algorithm>

#include "menus/camp_menu.hpp"
#include "platform/errors.hpp"

namespace {

// Indexes of `CampMenu::stats` by character.
std::size_t stats_index(std::uint32_t character) {
    // Ids 8, 1, 4, 7 and 6 have their own entries, and every other id lands on entry 4. Example:
    // guest 7 reads stats[6].
    switch (character) {
        case 8:
            return 2;
        case 1:
            return 3;
        case 4:
            return 5;
        case 7:
            return 6;
        case 6:
            return 7;
        default:  // 3
            return 4;
    }
}

}  // namespace

bool drusk_away(const CampMenu& menu) {
    return menu.progress != nullptr && in_guest_stage_set(*menu.progress);
}

bool is_party_mode(const CampMenu& menu) {
    return menu.progress != nullptr && menu.progress->party_mode == 2;
}

bool stage_25_26_or_30_up(const CampMenu& menu) {
    if (menu.progress == nullptr) return false;
    const std::uint16_t stage = menu.progress->stage;
    return stage == 25 || stage == 26 || stage >= 30;
}

bool stage_81_84_or_151_up(std::uint16_t stage) {
    return (stage >= 81 && stage <= 84) || stage >= 151;
}

std::int32_t party_slot_count(const CampMenu& menu) {
    if (menu.progress == nullptr) return 1;
    // Checked before party mode, so stages 25, 26 and 30 up give 3 slots even outside it. Stage 27
    // gives 2 in party mode, else 1.
    if (stage_25_26_or_30_up(menu)) return 3;
    return is_party_mode(menu) ? 2 : 1;
}

std::int32_t leader_max_hp(const CampMenu& menu) {
    return max_hp_of(menu.stats[0], *menu.leader_level);
}

std::uint32_t guest_record(const ProgressBlock& progress) {
    return guest_character(progress);
}

const CharacterStats& guest_stats(const CampMenu& menu) {
    // Without a progress block the guest is guest 0 before stage 30.
    return menu.stats[stats_index(menu.progress != nullptr ? guest_record(*menu.progress) : 8)];
}

std::uint16_t* guest_hp(ProgressBlock& progress) {
    return &guest_triple(progress).hp;
}

std::uint16_t* guest_exp(ProgressBlock& progress) {
    return &guest_triple(progress).exp;
}

std::uint16_t* guest_level(ProgressBlock& progress) {
    return &guest_triple(progress).level;
}

std::int32_t slot_level(const CampMenu& menu, std::int32_t slot) {
    if (slot == 0 || menu.progress == nullptr) return *menu.leader_level;
    return slot == 1 ? menu.progress->member2.level : guest_triple(*menu.progress).level;
}

std::int32_t slot_max_hp(const CampMenu& menu, std::int32_t slot) {
    if (slot == 0 || menu.progress == nullptr) return leader_max_hp(menu);
    if (slot == 1) return max_hp_of(menu.stats[1], menu.progress->member2.level);
    return max_hp_of(guest_stats(menu), guest_triple(*menu.progress).level);
}

std::int32_t slot_hp(const CampMenu& menu, std::int32_t slot) {
    // Outside party mode every slot reports the leader's full max HP. In party mode the progress
    // block is non-null, the leader's stored HP is returned uncapped, and the others are capped at
    // their max.
    if (!is_party_mode(menu)) return leader_max_hp(menu);
    if (slot == 0) return menu.progress->leader_hp;
    const std::int32_t stored = slot == 1 ? menu.progress->member2.hp : guest_triple(*menu.progress).hp;
    return std::min(stored, slot_max_hp(menu, slot));
}

std::string slot_name(const CampMenu& menu, std::int32_t slot) {
    if (slot == 0) return *menu.player_name;
    if (slot == 1) return "Drusk";
    switch (menu.progress != nullptr ? guest_record(*menu.progress) : 8) {
        case 1:
            return "Iluin";
        case 4:
            return "Harrowick";
        case 7:
            return "Malvek";
        case 6:
            return "Suvei";
        case 3:
            return "Lissel";
        default:
            return "Jorvo";
    }
}

std::int32_t next_party_slot(const CampMenu& menu, std::int32_t slot, std::int32_t step) {
    const std::int32_t count = party_slot_count(menu);
    // Adding `count` keeps the sum non-negative for a step of -1. With 3 slots, slot 0 and step -1
    // give 2, and slot 2 and step 1 give 0.
    std::int32_t next = (count + slot + step) % count;
    // Landing on Drusk while he is away moves one step on from slot 1. With 3 slots, step 1 gives
    // 2 and step -1 gives 0. With 2 slots it returns to 0.
    if (next == 1 && drusk_away(menu)) next = (count + 1 + step) % count;
    return next;
}

std::int32_t stage_roster_code(const CampMenu& menu) {
    const std::uint16_t stage = menu.progress != nullptr ? menu.progress->stage : 1;
    // Below stage 60 the code is 2 and from 60 to 70 it is 4. Stages 81 to 84, 132 to 134 and 147
    // to 150 give 6, and 151 up gives 7. All other stages give 5, and a missing progress block
    // counts as stage 1.
    if (stage < 60) return 2;
    if (stage <= 70) return 4;
    if ((stage >= 81 && stage <= 84) || (stage >= 132 && stage <= 134) || (stage >= 147 && stage <= 150))
        return 6;
    if (stage >= 151) return 7;
    return 5;
}

std::int32_t remaining_tp(const ProgressBlock& progress, std::uint32_t character, std::int32_t tp) {
    if (character >= progress.wear.size()) platform::throw_array_subscript();
    const std::int32_t wear = progress.wear[character];
    // Never negative: wear 5 against 12 TP leaves 7, and wear 15 leaves 0.
    return wear < tp ? tp - wear : 0;
}

bool item_usable(const CampMenu& menu, std::uint32_t item, std::int32_t slot) {
    if (slot == 1 && drusk_away(menu)) return false;
    // Outside party mode slot_hp reports max HP, so items 858 and 852 are refused there.
    switch (item) {
        case 888:
            return slot_level(menu, slot) < 8;
        case 858:
            return slot_hp(menu, slot) == 0;
        case 852: {
            const std::int32_t hp = slot_hp(menu, slot);
            return hp > 0 && hp < slot_max_hp(menu, slot);
        }
        default:
            return false;
    }
}
