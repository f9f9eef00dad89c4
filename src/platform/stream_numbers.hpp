#pragma once

#include <string>

namespace platform {

// A number of a reference or trace line exactly as standard output's stream
// writes it: the general format at `std::cout`'s current precision (6 until
// the self-test raises it to 9), so every line of the log agrees on digits.
std::string stream_number(double value);

}  // namespace platform
