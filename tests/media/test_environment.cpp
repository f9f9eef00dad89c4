#include <cstdlib>

namespace {

// Audio tests never need a sound card: SDL's silent driver stands in unless
// the run chose another. (CTest's environment property carries only the
// first of the two drivers the test list names.)
const bool audio_driver_chosen = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

}  // namespace
