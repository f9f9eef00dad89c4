#include "session/play_loop.hpp"

#include <SDL.h>

#include <algorithm>

#include "render/draw_frame.hpp"
#include "render/frame_renderer.hpp"
#include "session/session.hpp"

namespace {

constexpr double longest_step = 0.1;

}  // namespace

// A frame draws the field with the story queue's front record and nothing
// else moves: walking, keys, encounters and the story wait for the full loop.
std::int32_t run_play_loop(Session& session) {
    const platform::LoopServices& services = session.services;
    std::uint64_t last = services.now();
    while (true) {
        SDL_Event event;
        while (services.poll(event)) {
            if (event.type == SDL_QUIT) return 0;
            if (event.type == SDL_KEYDOWN && event.key.repeat == 0 && event.key.keysym.sym == SDLK_ESCAPE)
                return 1;
            if (session.mouse == nullptr) continue;
            const bool button = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP;
            const bool right = button && event.button.button == SDL_BUTTON_RIGHT;
            const bool focus_lost =
                event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
            if (right && event.type == SDL_MOUSEBUTTONDOWN) {
                set_relative_mouse(*session.mouse, true);
            } else if (focus_lost || right) {
                set_relative_mouse(*session.mouse, false);
            }
        }
        if (session.quit) return 0;
        const std::uint64_t now = services.now();
        const float step = static_cast<float>(std::min(static_cast<double>(now - last) * 1e-9, longest_step));
        last = now;
        const EventRecord* front = session.events.queue.empty() ? nullptr : &session.events.queue.front();
        draw_frame(session.frame, session.renderer, session.room, session.walker, session.player_name, step,
                   nullptr, front, 0, nullptr, 0);
    }
}
