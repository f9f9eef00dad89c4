#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "support/afs_writer.hpp"
#include "support/effect_bank_writer.hpp"
#include "support/test_disc.hpp"

namespace audio_test {

// The audio entries of a disc: the sound module's track table (entry 10, byte
// 18800 + 2t holds the u16 ADX entry of track t), ADX entries, and the effect
// bank's header (entry 17127) and body (entry 17128), both stored raw.
struct AudioDisc {
    std::map<std::int32_t, std::uint16_t> tracks{};
    std::map<std::uint32_t, std::vector<std::uint8_t>> entries{};
    std::optional<test_support::EffectBankWriter> bank{};

    void write(const std::filesystem::path& archive) const {
        test_support::AfsWriter afs;
        std::vector<std::uint8_t> module(18800, 0);
        for (const auto& [track, entry] : tracks) {
            const std::size_t at = 18800 + 2 * static_cast<std::size_t>(track);
            if (module.size() < at + 2) module.resize(at + 2, 0);
            module[at] = static_cast<std::uint8_t>(entry);
            module[at + 1] = static_cast<std::uint8_t>(entry >> 8);
        }
        afs.sd0_entry(10, module);
        for (const auto& [index, bytes] : entries) afs.entry(index, bytes);
        if (bank) afs.entry(17127, bank->header()).entry(17128, bank->body());
        afs.write(archive);
    }
};

// The effects the disc's bank holds as silence: those the audio self-test
// expects silent, as on the test disc.
inline const std::vector<std::int32_t> disc_silent_effects(test_support::test_silent_effects.begin(),
                                                           test_support::test_silent_effects.end());

}  // namespace audio_test
