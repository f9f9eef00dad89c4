#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/replace_file.hpp"
#include "world/session_records.hpp"

// Checkpoint and memory-card files: where they live, their byte format (a
// versioned header, the inventory body and a progress extension under one
// FNV-1a checksum), the writer, the reader with the migration of every older
// format, and the rules a saved state must keep.

// One save location. The process's storage is the per-user "checkpoint.sav"
// (card 1, file 1); `slot_path` makes one for any other slot. A test storage
// lives in a fresh folder of its own, which it empties and removes when it
// goes: it owns that folder, so it is never copied, and a move leaves the
// source owning nothing.
struct SaveStorage {
    // The per-user storage (never fails: without a per-user folder the path
    // stays empty and every access fails), or with `test` a fresh test folder.
    explicit SaveStorage(bool test = false);
    // A test storage whose folder name takes `draw` in place of the random
    // device; "Cannot isolate save test" when the folder exists.
    SaveStorage(bool test, const std::function<std::uint32_t()>& draw);
    // One slot file; owns nothing.
    explicit SaveStorage(std::filesystem::path slot_file);
    SaveStorage(SaveStorage&& other) noexcept;
    SaveStorage(const SaveStorage&) = delete;
    SaveStorage& operator=(const SaveStorage&) = delete;
    SaveStorage& operator=(SaveStorage&&) = delete;
    ~SaveStorage();

    std::filesystem::path path;
    bool test = false;
};

// Card 0 or 1 and file 0 to 15, both counted from 0; "Memory card entry" (an
// out-of-range error) otherwise.
SaveStorage slot_path(const SaveStorage& storage, std::int32_t card, std::int32_t file);

using SaveId = std::array<std::uint8_t, 12>;

// The 12-byte id a save of room `map` carries; none for a room no valid save
// can be made in.
std::optional<SaveId> save_id(std::int32_t map);

// FNV-1a over the first 52 header bytes (all of a shorter header), the body
// and the extension (either may be empty).
std::uint32_t checkpoint_hash(std::span<const std::uint8_t> header, std::span<const std::uint8_t> body,
                              std::span<const std::uint8_t> extension);

// The rules a state must keep to be saved or loaded. The legacy flags say that
// the file's extension ended before reserve slot 1, 2 or 4 (before byte 60, 72
// or 88 of the progress block); the writer passes false for all three.
bool valid_save_state(const ResumeRecord& record, bool legacy60, bool legacy72, bool legacy88);

// The caption of a loaded save's room, as the load screen shows it.
std::string location_caption(std::int32_t map);

// The bytes of a file of version letter `letter` holding `record`, for every
// letter the reader accepts; the record's level, extension and flag go where
// that letter keeps them. None for a letter outside the table or a room
// without a save id.
std::optional<std::vector<std::uint8_t>> checkpoint_file(const ResumeRecord& record, char letter);
// The file the writer makes of a record (letters "4" to "7", "Y", "Z", "a",
// "b"); none when the record breaks a rule.
std::optional<std::vector<std::uint8_t>> checkpoint_bytes(const ResumeRecord& record);
// Reads a whole file's bytes: the record and its room's caption in `message`,
// or none and "Damaged or incompatible checkpoint.".
std::optional<ResumeRecord> parse_checkpoint(std::span<const std::uint8_t> file, std::string& message);

// The largest file any version makes.
inline constexpr std::size_t max_checkpoint_size = 56 + 1079 + 112;

// Writes through a temporary file moved over the slot; false on any failure
// (an invalid record, no path, a failed file step). Never raises.
bool write_checkpoint(const SaveStorage& storage, const ResumeRecord& record);
// The same through the given file calls (tests make them fail or stop).
bool write_checkpoint(const SaveStorage& storage, const ResumeRecord& record,
                      const platform::FileReplaceCalls& calls);
// Never changes a file; `message` always says what happened.
std::optional<ResumeRecord> read_checkpoint(const SaveStorage& storage, std::string& message);

// A plain record that keeps every rule: room 3, a set position and camera, a
// twelve-character name, default blocks (the storage self-test starts from it).
ResumeRecord base_resume_record();

// The scripted round trips of the title's self-test, on a test storage only;
// raises the failed check's text.
void storage_self_test(const SaveStorage& storage);
