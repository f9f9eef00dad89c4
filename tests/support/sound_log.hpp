#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "media/game_audio.hpp"

namespace test_support {

// The current audio engine for the life of the object: no device, and the
// first `effects` sounds from 252 (the menu sounds 252 to 255 unless told
// otherwise) hold one sample each, so that playing them starts a
// voice that stays as it is (nothing mixes). `take` reads the sounds started
// since the last take off the voices. Header-only: only the programs that link
// the audio engine include it.
class SoundLog {
  public:
    explicit SoundLog(std::size_t effects = 4) {
        for (std::size_t i = 0; i < effects && i < effect_count; ++i) audio_.effects[i].samples = {0.0f};
        g_game_audio = &audio_;
    }
    ~SoundLog() = default;  // the engine unsets itself
    SoundLog(const SoundLog&) = delete;
    SoundLog& operator=(const SoundLog&) = delete;

    std::vector<std::int32_t> take() {
        if (audio_.effect_counter - taken_ > voice_count - 1) {
            throw std::logic_error("more sounds than voices since the last take");
        }
        std::vector<std::int32_t> ids;
        for (; taken_ < audio_.effect_counter; ++taken_) {
            const SoundEffect* effect = audio_.voices[taken_ % (voice_count - 1) + 1].effect;
            ids.push_back(first_effect_id + static_cast<std::int32_t>(effect - audio_.effects.data()));
        }
        return ids;
    }

    // The engine itself, for tests that set up its music cache.
    GameAudio& engine() { return audio_; }

  private:
    GameAudio audio_;
    std::uint64_t taken_ = 0;
};

}  // namespace test_support
