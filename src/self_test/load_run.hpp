#pragma once

#include <string>

#include "world/session_records.hpp"

// The load run's check of a session resumed from the self-test's checkpoint:
// `given` is the checkpoint the session started from, `fresh` a record built
// from the live session after its first frame. Returns the "Resumed " line
// (without its line end); raises "Resume lost player state" when the queue is
// not empty or any saved value did not come back.
std::string smoke_check_resume(const ResumeRecord& given, const ResumeRecord& fresh, bool queue_empty);
