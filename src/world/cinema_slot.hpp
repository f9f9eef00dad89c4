#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "field/cinema.hpp"

// Keeps the slot's Cinema while the scene id stays the same (a new variant of
// the same scene keeps it too); otherwise builds the scene's Cinema from the
// archive, with the variant as its cinema number and the scene id as its shot
// index, and makes it current. A failed build leaves slot and id as they were.
void refresh_cinema(const std::filesystem::path& archive, const std::filesystem::path& mods,
                    std::unique_ptr<field::Cinema>& slot, std::int32_t& current_id, std::int32_t scene_id,
                    std::int32_t variant);
