/*
 * Reads values, strings and rectangles out of the battle table bytes, and draws HUD textures
 * through SDL. disc_string maps an address into the table by subtracting battle_module_base and
 * reads a zero-terminated string. battle_hud_rect builds a rectangle from signed little-endian
 * words. Drawing looks a texture slot up by index, tints it with colour and alpha modulation, and
 * copies it into console coordinates scaled by the console scale.
 */
#include "battle/battle_hud_access.hpp"

#include "platform/bytes.hpp"
#include "platform/canvas.hpp"
#include "platform/errors.hpp"
#include "platform/sdl_handles.hpp"
#include "render/canvas_drawing.hpp"
#include "render/hud_resources.hpp"

namespace {

constexpr std::size_t longest_disc_string = 128;

}  // namespace

// An address below battle_module_base is rejected. The string ends at the first zero byte or after
// 128 characters, and reading past the table raises through checked_u8; base + 16 reads from table
// offset 16.
std::string disc_string(const BattleHudTextures& hud, std::uint32_t address) {
    if (address < battle_module_base) platform::throw_vector_subscript();
    const std::uint64_t start = address - battle_module_base;
    std::string text;
    for (std::uint64_t at = start; text.size() < longest_disc_string; ++at) {
        const std::uint8_t byte = platform::checked_u8(hud.battle_table, at);
        if (byte == 0) break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

std::uint16_t battle_hud_u16(const BattleHudTextures& hud, std::uint64_t offset) {
    return platform::checked_u16le(hud.battle_table, offset);
}

std::int16_t battle_hud_i16(const BattleHudTextures& hud, std::int64_t offset) {
    // A negative offset is rejected before it is cast to unsigned.
    if (offset < 0) platform::throw_vector_subscript();
    return static_cast<std::int16_t>(
        platform::checked_u16le(hud.battle_table, static_cast<std::uint64_t>(offset)));
}

SDL_FRect battle_hud_rect(const BattleHudTextures& hud, std::uint64_t offset) {
    // The word at offset + 0 is skipped; x, y, w and h come from the words at +2, +4, +6 and +8,
    // each sign-extended.
    const auto at = [&](std::uint64_t field) {
        return static_cast<float>(static_cast<std::int16_t>(battle_hud_u16(hud, offset + field)));
    };
    return {at(2), at(4), at(6), at(8)};
}

SDL_Texture* battle_hud_texture(const BattleHudTextures& hud, std::int64_t slot, const char* missing) {
    if (slot < 0 || slot >= static_cast<std::int64_t>(battle_hud_slot_count))
        platform::throw_array_subscript();
    SDL_Texture* texture = hud.slots[static_cast<std::size_t>(slot)];
    // An empty slot stops with the caller's message instead of drawing nothing.
    if (texture == nullptr) platform::fail(missing);
    return texture;
}

void draw_battle_texture(const BattleHudTextures& hud, SDL_Texture* texture, const SDL_FRect& source, float x,
                         float y, SDL_Color tint, SDL_RendererFlip flip) {
    // Sources come from i16 table words, so they are whole numbers already.
    const SDL_Rect whole{static_cast<int>(source.x), static_cast<int>(source.y), static_cast<int>(source.w),
                         static_cast<int>(source.h)};
    const SDL_FPoint at = platform::console_point(x, y);
    // The drawn size is the source size times the console scale.
    const SDL_FRect target{at.x, at.y, source.w * platform::console_scale_x,
                           source.h * platform::console_scale_y};
    platform::check_sdl(SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b));
    platform::check_sdl(SDL_SetTextureAlphaMod(texture, tint.a));
    platform::check_sdl(platform::render_copy_ex(hud.renderer, hud.scratch, texture, whole, target, flip));
    // Alpha is put back to 255 after the copy, so later draws of this texture are not faded.
    platform::check_sdl(SDL_SetTextureAlphaMod(texture, 255));
}

void draw_battle_hud_slot(const BattleHudTextures& hud, std::int64_t slot, const SDL_FRect& source, float x,
                          float y, std::uint8_t alpha, SDL_RendererFlip flip) {
    SDL_Texture* texture = battle_hud_texture(hud, slot, "Missing battle HUD texture");
    draw_battle_texture(hud, texture, source, x, y, {255, 255, 255, alpha}, flip);
}

void fill_battle_rect(const BattleHudTextures& hud, const SDL_FRect& rect, std::uint32_t colour) {
    fill_canvas_rect(hud.renderer, rect, packed_colour(colour));
}
