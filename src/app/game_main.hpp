#pragma once

#include <cstdint>

// The game program: start-up, then the font viewer or the title loop. Returns
// the exit code: 0 after a normal end, 1 after a reported failure.
std::int32_t game_main(int argc, char** argv);
