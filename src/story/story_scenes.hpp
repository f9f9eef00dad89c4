#pragma once

// Fixed scenes that the session and the story dispatcher start: the rescue
// after the stage-84 battle, the stage-18 cut-scenes, the morning briefing
// and the courtyard battle. Each stops at once when the window is closed.

struct StoryContext;

void play_rescue_scene(StoryContext& context);
void play_stage18_scene(StoryContext& context);
void play_morning_briefing(StoryContext& context);
// Starts the stage-24 courtyard battle, its opening message queued before it.
// Under the self-test it first proves that the live game survives a save and
// a reload ("Courtyard reload" when not) and goes on from the reloaded state.
void start_courtyard_battle(StoryContext& context);
