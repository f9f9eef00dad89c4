/*
 * Formats a double through a string stream that copies standard output's current precision.
 */
#include "platform/stream_numbers.hpp"

#include <iostream>
#include <sstream>

namespace platform {

std::string stream_number(double value) {
    std::ostringstream text;
    text.precision(std::cout.precision());
    text << value;
    return text.str();
}

}  // namespace platform
