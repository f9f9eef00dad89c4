#pragma once

#include <cstdint>
#include <string>

#include "world/session_records.hpp"

struct EventState;
struct Walker;

// A record of the walker's position, camera and room under `name`, with an
// empty inventory, no leader level and the default progress.
ResumeRecord init_resume_record(const Walker& walker, const std::string& name);

// The live session as a record: the walker's place, the camera-follow flag
// and inventory (both kept by the frame renderer, which the caller reads
// them from), and the event state's leader level and progress.
ResumeRecord build_resume_record(const Walker& walker, const std::string& name, std::uint8_t camera_follow,
                                 const InventoryBlock& inventory, const EventState& state);
