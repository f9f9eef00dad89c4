#include <gtest/gtest.h>

#include <stdexcept>

#include "media/game_audio.hpp"
#include "support/sound_log.hpp"
#include "world/session_scope.hpp"

namespace {

// The effects up to 269, the looping sound, hold a sample.
constexpr std::size_t effects_through_loop = loop_sound_id - first_effect_id + 1;

bool loop_sound_playing() {
    return g_game_audio->voices[0].effect != nullptr;
}

// Both ways out of a session, normal and by an exception, stop the looping
// sound and take back the relative mouse mode the session switched on.
TEST(SessionScopeGuard, RestoresOnEveryWayOut) {
    for (const bool by_exception : {false, true}) {
        for (const bool relative : {false, true}) {
            SCOPED_TRACE(testing::Message() << "exception " << by_exception << ", relative " << relative);
            test_support::SoundLog sounds(effects_through_loop);
            set_loop_sound(true);
            ASSERT_TRUE(loop_sound_playing());
            RelativeMouse mouse{nullptr, relative};
            try {
                SessionScopeGuard guard(mouse);
                if (by_exception) throw std::runtime_error("leaving");
            } catch (const std::runtime_error&) {
            }
            EXPECT_FALSE(loop_sound_playing());
            EXPECT_FALSE(mouse.on);
        }
    }
}

}  // namespace
