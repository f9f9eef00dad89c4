/*
 * Makes SDL textures from decoded pictures and loads the camp menu's layout table and textures
 * from the game archive. load_camp_textures reads entry 5 as the layout table, then the 33 members
 * of entry 449, then the sixteen camp_pictures in order. Each status picture gives three textures
 * and each of the others gives one, 65 textures in all, and indexes into menu.textures follow that
 * order. Once textures is filled, later calls return at once.
 */
#include "menus/hud_drawing.hpp"

#include <array>

#include "data/archive.hpp"
#include "data/pictures.hpp"
#include "menus/camp_menu.hpp"
#include "platform/canvas.hpp"

using platform::check_sdl;

// The pixels are taken as packed ABGR8888, four bytes per pixel with a pitch of width * 4. The
// blend mode makes drawing use their alpha.
platform::TexturePtr make_texture(SDL_Renderer* renderer, const Atlas& atlas) {
    const int width = static_cast<int>(atlas.width);
    platform::TexturePtr texture(SDL_CreateTexture(
        renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, static_cast<int>(atlas.height)));
    if (!texture) platform::raise_sdl_error();
    check_sdl(SDL_UpdateTexture(texture.get(), nullptr, atlas.pixels.data(), width * 4));
    check_sdl(SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND));
    return texture;
}

// Resets the colour and alpha modulation to neutral, so a tint set for earlier text does not carry
// over to later glyphs.
void clear_glyph_tint(SDL_Texture* glyphs) {
    check_sdl(SDL_SetTextureColorMod(glyphs, 255, 255, 255));
    check_sdl(SDL_SetTextureAlphaMod(glyphs, 255));
}

namespace {

constexpr std::int32_t layout_entry = 5;
constexpr std::int32_t menu_pieces_entry = 449;
constexpr std::uint32_t menu_pieces = 33;

// The pictures after the menu pieces, in texture order: a 64 x 64 picture, or
// a status picture in three members.
struct CampPicture {
    std::int32_t entry;
    bool status;
};
// Array order is texture order: the first entry's texture follows the 33 menu pieces, and each
// status entry takes three places.
constexpr std::array<CampPicture, 16> camp_pictures{{{490, false},
                                                     {502, true},
                                                     {504, true},
                                                     {492, false},
                                                     {510, true},
                                                     {498, false},
                                                     {503, true},
                                                     {491, false},
                                                     {505, true},
                                                     {493, false},
                                                     {506, true},
                                                     {494, false},
                                                     {509, true},
                                                     {497, false},
                                                     {508, true},
                                                     {496, false}}};

}  // namespace

void load_camp_textures(CampMenu& menu, const std::filesystem::path& archive,
                        const std::filesystem::path& mods) {
    if (!menu.textures.empty()) return;
    // Built aside, so that a failure leaves the menu to try again.
    std::vector<std::uint8_t> layout = read_asset(archive, mods, layout_entry).bytes;
    std::vector<platform::TexturePtr> textures;
    const Asset pieces = read_asset(archive, mods, menu_pieces_entry);
    for (std::uint32_t member = 0; member < menu_pieces; ++member) {
        textures.push_back(make_texture(menu.renderer, mrg_image(pieces, member)));
    }
    for (const CampPicture& picture : camp_pictures) {
        const Asset asset = read_asset(archive, mods, picture.entry);
        if (picture.status) {
            for (std::uint32_t member = 0; member < 3; ++member) {
                textures.push_back(make_texture(menu.renderer, mrg_image(asset, member)));
            }
        } else {
            // These pictures are containers, like the leader's (entry 490).
            textures.push_back(make_texture(menu.renderer, portrait_image(asset, true)));
        }
    }
    // The menu's members are set only after every read and texture has succeeded.
    menu.layout_table = std::move(layout);
    menu.textures = std::move(textures);
}
