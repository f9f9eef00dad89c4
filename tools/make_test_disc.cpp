// Writes the synthetic test disc into a folder, for running the game without
// a real disc: make_test_disc <folder>.
#include <cstdio>
#include <exception>

#include "support/test_disc.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: make_test_disc <folder>\n", stderr);
        return 2;
    }
    try {
        test_support::write_test_disc(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
