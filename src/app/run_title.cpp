/*
 * Connects the title loop to the real services: events are polled through the key mapping, and the
 * session function runs a game session with those services and the self-test hooks. The renderer,
 * paths and smoke flag are passed through as they are.
 */
#include "app/run_title.hpp"

#include "menus/title_loop.hpp"
#include "self_test/self_test.hpp"
#include "session/run_session.hpp"
#include "settings/key_mapping.hpp"

std::int32_t run_title(SDL_Renderer* renderer, const std::filesystem::path& disc,
                       const std::filesystem::path& mods, bool smoke) {
    const platform::LoopServices services{.poll = poll_mapped_event};
    // Captures `services` by reference, so this lambda must not be used after this call returns.
    const SessionFunction session =
        [&services](SDL_Renderer* target, const std::filesystem::path& archive,
                    const std::filesystem::path& mod_folder, const std::string& name, SDL_Texture* glyphs,
                    bool self_test, const SaveStorage& storage, const std::optional<ResumeRecord>& record) {
            return run_session(target, archive, mod_folder, name, glyphs, self_test, storage, record,
                               services, self_test_hooks());
        };
    return run_title(renderer, disc, mods, smoke, services, session);
}
