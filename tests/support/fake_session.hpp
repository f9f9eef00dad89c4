#pragma once

// A stand-in for the game session behind the title's session function.
// Header-only: only the programs that link the title include it.

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "menus/save_files.hpp"
#include "menus/title_loop.hpp"

namespace test_support {

// What one call was given.
struct SessionCall {
    std::filesystem::path archive;
    std::filesystem::path mods;
    std::string name;
    SDL_Texture* glyphs = nullptr;
    bool self_test = false;
    std::filesystem::path storage;
    bool test_storage = false;
    std::optional<ResumeRecord> record;
};

// Records every call and returns `results` in turn (1 once they run out). A
// new-game call (no record) first saves a valid checkpoint to card 1, file 1
// unless told not to; `during` runs inside each call, after the save.
struct FakeSession {
    std::vector<SessionCall> calls;
    std::vector<std::int32_t> results;
    bool save_on_new_game = true;
    std::function<void()> during;

    SessionFunction function() {
        return [this](SDL_Renderer*, const std::filesystem::path& archive, const std::filesystem::path& mods,
                      const std::string& name, SDL_Texture* glyphs, bool self_test,
                      const SaveStorage& storage, const std::optional<ResumeRecord>& record) {
            calls.push_back({archive, mods, name, glyphs, self_test, storage.path, storage.test, record});
            if (!record && save_on_new_game && !write_checkpoint(storage, base_resume_record())) {
                throw std::logic_error("fake session: the checkpoint was not written");
            }
            if (during) during();
            const std::size_t call = calls.size() - 1;
            return call < results.size() ? results[call] : 1;
        };
    }
};

}  // namespace test_support
