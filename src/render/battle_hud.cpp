/*
 * Loads the battle HUD's pictures from archive entries into numbered texture slots, and fills
 * gradient rectangles for the HUD. Each texture made is kept in the record's owned list, while its
 * slot holds only a pointer, so rewriting a slot never frees the earlier texture. The status
 * pictures' slots come from the battle table, which is read first.
 */
#include "render/battle_hud.hpp"

#include <utility>

#include "data/archive.hpp"
#include "data/pictures.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"
#include "render/hud_resources.hpp"

namespace {

constexpr std::int32_t battle_table_entry = 4;
constexpr std::int32_t status_pictures_entry = 674;
constexpr std::int32_t panel_pictures_entry = 982;

struct PortraitSlot {
    std::int32_t entry;
    std::int64_t slot;
};
// In loading order: a later write to a slot would win.
constexpr std::array<PortraitSlot, 8> portrait_slots{
    {{490, 0}, {492, 1}, {491, 80}, {496, 85}, {497, 84}, {494, 83}, {493, 82}, {498, 81}}};

}  // namespace

void store_hud_texture(BattleHudTextures& hud, std::int64_t slot, const Atlas& atlas) {
    // The slot is checked before the texture is made, so a bad slot leaves the record unchanged.
    if (slot < 0 || slot >= static_cast<std::int64_t>(battle_hud_slot_count))
        platform::throw_array_subscript();
    hud.owned_textures.push_back(make_texture(hud.renderer, atlas));
    // The vector may reallocate, but it holds unique pointers, so the raw pointers in slots stay
    // valid.
    hud.slots[static_cast<std::size_t>(slot)] = hud.owned_textures.back().get();
}

BattleHudTextures load_battle_hud_textures(SDL_Renderer* renderer, const std::filesystem::path& archive,
                                           const std::filesystem::path& mods) {
    BattleHudTextures hud;
    hud.renderer = renderer;
    // Read first, because the status pictures' slot numbers come from it.
    hud.battle_table = read_asset(archive, mods, battle_table_entry).bytes;
    for (const PortraitSlot& portrait : portrait_slots) {
        store_hud_texture(hud, portrait.slot,
                          portrait_image(read_asset(archive, mods, portrait.entry), true));
    }
    const Asset status = read_asset(archive, mods, status_pictures_entry);
    for (std::uint32_t image = 1; image <= 6; ++image) {
        const Atlas atlas = mrg_image(status, image);
        const std::uint16_t slot =
            platform::checked_u16le(hud.battle_table, battle_hud_slot_words + 4 * image);
        store_hud_texture(hud, slot, atlas);
    }
    const Asset panels = read_asset(archive, mods, panel_pictures_entry);
    for (std::uint32_t image = 2; image <= 5; ++image)
        store_hud_texture(hud, 50 + image, mrg_image(panels, image));
    return hud;
}

void fill_gradient_rect(SDL_Renderer* renderer, platform::CanvasScratch& scratch, const SDL_FRect& rect,
                        std::uint32_t top_left, std::uint32_t bottom_left, std::uint32_t top_right,
                        std::uint32_t bottom_right) {
    // Each corner colour is converted through packed_colour before the call, and a negative result
    // raises SDL's error.
    platform::check_sdl(platform::fill_gradient(renderer, scratch, rect,
                                                {packed_colour(top_left), packed_colour(bottom_left),
                                                 packed_colour(top_right), packed_colour(bottom_right)}));
}

void fill_gradient_rect(const BattleHudTextures& hud, const SDL_FRect& rect, std::uint32_t top_left,
                        std::uint32_t bottom_left, std::uint32_t top_right, std::uint32_t bottom_right) {
    fill_gradient_rect(hud.renderer, hud.scratch, rect, top_left, bottom_left, top_right, bottom_right);
}
