#pragma once

// Fixed scenes that the session and the story dispatcher start: the rescue
// after the stage-84 battle, the stage-18 cut-scenes, and the morning
// briefing. Each stops at once when the window is closed.

struct StoryContext;

void play_rescue_scene(StoryContext& context);
void play_stage18_scene(StoryContext& context);
void play_morning_briefing(StoryContext& context);
