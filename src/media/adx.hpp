#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/audio_stream.hpp"

// Scene audio queued on a stream of its own; empty when no stream was opened.
// Dropping the last owner stops and closes the stream.
using SceneStream = std::shared_ptr<platform::AudioStream>;

// Decodes one ADX entry (or its override file) with FFmpeg straight from the
// archive. Unless `no_device`, the audio is queued on a fresh paused stream;
// with `sink`, the interleaved 16-bit stereo frames are appended to it.
SceneStream decode_scene_adx(const std::filesystem::path& archive, const std::filesystem::path& mods,
                             std::int32_t entry, bool no_device, std::vector<std::int16_t>* sink);

// A music entry as interleaved 16-bit stereo at 48 kHz.
std::vector<std::int16_t> decode_music_adx(const std::filesystem::path& archive,
                                           const std::filesystem::path& mods, std::int32_t entry);

// A scene's audio, queued whole on a paused device: the caller resumes it,
// waits while data is queued and drops the owner to stop.
SceneStream play_scene_adx(const std::filesystem::path& archive, const std::filesystem::path& mods,
                           std::int32_t entry, bool no_device);

// The scene player's handle on its stream (all harmless on an empty one).
bool resume_scene_audio(const SceneStream& stream);
int scene_audio_queued(const SceneStream& stream);
int scene_audio_rate(const SceneStream& stream);
