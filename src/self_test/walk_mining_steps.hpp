#pragma once

#include <cstdint>

struct SmokeContext;

// The palace's contacts: the room's single trigger circle must be `circle`
// ("Missing palace contact <id>"); standing on its centre, on the floor, the
// trigger found there must be it and the dispatcher must run a scene that
// clears it ("Palace contact <id>").
void smoke_circle_scene(SmokeContext& context, std::int32_t circle);

// A dungeon scene that sets the story to `stage` once: the single trigger
// circle must be `circle` ("DN24 missing trigger"); from its centre one
// dispatch must run a scene that leaves the stage at `stage`, and a second
// must run nothing ("DN24 scene return <id>").
void smoke_circle_stage(SmokeContext& context, std::int32_t circle, std::int32_t stage);
