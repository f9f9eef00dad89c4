#pragma once

#include <cstdint>
#include <vector>

#include "support/program_stream_writer.hpp"

namespace test_support {

// A short MPEG-1 video made with libavcodec: `frames` pictures of a moving
// colour ramp at `rate_num`/`rate_den` frames a second, one packet a picture,
// with presentation times in 90 kHz ticks starting at `first_pts`.
std::vector<StreamPacket> encode_mpeg1_video(int width, int height, int frames, int rate_num, int rate_den,
                                             std::uint64_t first_pts = 9000);

}  // namespace test_support
