/*
 * Stub for the arena battle step that hands smoke_not_built its description.
 */
#include "session/self_test/arena_battles.hpp"

#include "session/self_test/smoke_procedure.hpp"

void smoke_arena_battles(SmokeContext&, std::int32_t) {
    smoke_not_built("The self-test arena battles (smoke_arena_battles)");
}
