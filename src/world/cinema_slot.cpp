/*
 * Keeps at most one Cinema in a caller's slot, rebuilding it only when the slot is empty or the
 * scene id changes.
 */
#include "world/cinema_slot.hpp"

void refresh_cinema(const std::filesystem::path& archive, const std::filesystem::path& mods,
                    std::unique_ptr<field::Cinema>& slot, std::int32_t& current_id, std::int32_t scene_id,
                    std::int32_t variant) {
    if (slot != nullptr && scene_id == current_id) return;
    auto built = std::make_unique<field::Cinema>(archive, mods, variant, scene_id, 0);
    slot = std::move(built);
    current_id = scene_id;
}
