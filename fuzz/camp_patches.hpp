#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// Patches of the camp menu's two well-formed images, made in place for one
// input and undone when it is done: copying the images for every input cost
// far more than the menu's work. A patch is six bytes: the image (bit 0 clear:
// game data, set: layout table), a 24-bit offset and a 16-bit value. Where
// cuts are taken, bit 1 asks instead for the image to end at that offset; the
// image itself is left whole and the end only noted.
class CampPatches {
  public:
    using Bytes = std::vector<std::uint8_t>;

    CampPatches(Bytes& glbdata, Bytes& layout, std::span<const std::uint8_t> patches, bool cuts) {
        for (std::size_t at = 0; at + 6 <= patches.size(); at += 6) {
            const bool game_data = (patches[at] & 1) == 0;
            Bytes& image = game_data ? glbdata : layout;
            const std::size_t offset =
                (patches[at + 1] | patches[at + 2] << 8 | patches[at + 3] << 16) % (image.size() - 1);
            if (cuts && (patches[at] & 2) != 0) {
                (game_data ? glbdata_end : layout_end) = offset;
                continue;
            }
            undo_.push_back({&image, offset, image[offset], image[offset + 1]});
            image[offset] = patches[at + 4];
            image[offset + 1] = patches[at + 5];
        }
    }
    ~CampPatches() {
        for (auto u = undo_.rbegin(); u != undo_.rend(); ++u) {
            (*u->image)[u->offset] = u->first;
            (*u->image)[u->offset + 1] = u->second;
        }
    }
    CampPatches(const CampPatches&) = delete;
    CampPatches& operator=(const CampPatches&) = delete;

    std::optional<std::size_t> glbdata_end, layout_end;

  private:
    struct Undo {
        Bytes* image;
        std::size_t offset;
        std::uint8_t first;
        std::uint8_t second;
    };
    std::vector<Undo> undo_;
};
