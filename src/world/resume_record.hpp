#pragma once

#include <cstdint>
#include <string>

#include "world/session_records.hpp"

struct Walker;

// A record of the walker's position, camera and room under `name`, with an
// empty inventory, no leader level and the default progress.
ResumeRecord init_resume_record(const Walker& walker, const std::string& name);
