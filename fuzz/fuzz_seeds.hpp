#pragma once

// Seeds: a few small valid inputs a fuzz target starts from, made by the test
// kit's writers, so that a short run reaches deep into a reader from the start.
// A target names its seed maker with OSTRANE_FUZZ_SEEDS(maker); the build runs
// the target once with OSTRANE_FUZZ_WRITE_SEEDS set to a folder, and the target
// then writes its seeds there and exits instead of fuzzing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fuzz_seeds {

using Seeds = std::vector<std::vector<std::uint8_t>>;

inline void write_if_asked(Seeds (*make)()) {
    const char* folder = std::getenv("OSTRANE_FUZZ_WRITE_SEEDS");
    if (folder == nullptr) return;
    std::filesystem::create_directories(folder);
    const Seeds seeds = make();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(std::filesystem::path(folder) / ("seed-" + std::to_string(i)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[i].data()),
                  static_cast<std::streamsize>(seeds[i].size()));
        if (!out) {
            std::fprintf(stderr, "cannot write the seeds to %s\n", folder);
            std::exit(1);
        }
    }
    std::exit(0);
}

}  // namespace fuzz_seeds

#define OSTRANE_FUZZ_SEEDS(make)                         \
    extern "C" int LLVMFuzzerInitialize(int*, char***) { \
        fuzz_seeds::write_if_asked(make);                \
        return 0;                                        \
    }
