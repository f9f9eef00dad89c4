#pragma once

// The dialogue runner's context over the scene rig: a camp menu over a small
// game-data image and an inventory of its own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "menus/camp_menu.hpp"
#include "scene_rig.hpp"
#include "story/dialogue_context.hpp"
#include "support/glbdata_writer.hpp"
#include "world/session_records.hpp"

namespace story_test {

// A game-data image that the camp menu accepts: the leader's Vectorframe is
// built from four parts. Item 936 names the place of messages 4751 and 4752.
inline test_support::GlbdataWriter dialogue_glbdata() {
    test_support::GlbdataWriter g;
    g.pilots[8] = {};
    g.characters[8] = {};
    g.part(120, 1, {.hp = 40}).part(121, 2, {}).part(122, 3, {}).part(123, 4, {});
    g.items[120] = {.name = "Frame", .type = 2, .index = 1};
    g.items[121] = {.name = "Arm", .type = 2, .index = 2};
    g.items[936] = {.name = "Harbour Gate"};
    g.characters[0].main_part = 120;
    g.characters[0].required_parts = {121, 122, 123};
    return g;
}

struct DialogueRig : SceneRig {
    std::vector<std::uint8_t> glbdata = dialogue_glbdata().bytes();
    InventoryBlock inventory;
    std::uint8_t leader_level = 1;
    std::string name = rig_player;
    std::unique_ptr<CampMenu> menu =
        std::make_unique<CampMenu>(nullptr, nullptr, glbdata, &inventory, &leader_level, &name, true);
    DialogueContext dialogue{.scene = context, .event_data = {}, .camp_menu = *menu};
};

}  // namespace story_test
