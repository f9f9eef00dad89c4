#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>

struct Session;

// The scripted self-test as the program hands it to a session: the session
// runs it but does not depend on it. `check_disc` runs before a new game's
// session is built, `run` in place of play after the session's first frame.
struct SelfTestHooks {
    void (*check_disc)(const std::filesystem::path& archive, const std::filesystem::path& mods) = nullptr;
    std::int32_t (*run)(Session& session) = nullptr;
};

// A session started for the self-test without it is a fault of the caller:
// std::logic_error.
inline void require_self_test_hooks(const SelfTestHooks& hooks) {
    if (hooks.check_disc == nullptr || hooks.run == nullptr)
        throw std::logic_error("A self-test session needs the self-test to run");
}
