#pragma once

#include <cstdint>

struct SceneContext;

// Plays cut-scene `n` in its own blocking loop at 30 frames a second: the
// staged scene drawn by the frame renderer, with its scene audio, music cues
// and subtitles, the video clock following the audio. True when it ran to its
// end; false when it was skipped or the game is quitting.
//
// Raises "Invalid scene timing" for a subtitle cue that is empty or runs past
// the scene, "Unexpected workshop subtitle" for a later scene's subtitle that
// is not the next message or not one record, the event-data error for a
// subtitle the tables lack, "Scene audio did not queue" when the audio test
// gets no audio, SDL's error text, and under the self-test "Unexpected intro
// dialogue", "Invalid scene matrix" and "Skipped scene draw".
bool play_cinema_scene(SceneContext& context, std::int32_t n);

// The start of the video clock after one look at the scene audio: with
// `queued` of the `queued_at_start` bytes of 16-bit stereo at `rate` frames a
// second still to play at `now`, the audio runs ahead of the video by
// d = audio time - (now - t0) ns. A difference of one frame to 150 ms moves
// t0 back by d / 8; smaller ones are not worth a nudge, larger ones are not
// drift but a stall, and a stream not yet started or already drained says
// nothing.
std::int64_t follow_scene_audio(std::int64_t t0, std::int64_t now, std::int64_t queued,
                                std::int64_t queued_at_start, std::int64_t rate);
