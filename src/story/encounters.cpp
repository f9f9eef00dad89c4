/*
 * Looks up the five enemy ids of an encounter in the ENC block of an MRG map container. A caller
 * either names the encounter directly, or names a story battle trigger that is looked up in a
 * fixed pair table of archive entry 2 and checked against the runs in `trigger_runs`. The record's
 * address depends on three counts in the ENC header, so the header is always read before the
 * record. Every read is bounds-checked, and any mismatch goes through `require`, which throws.
 */
#include "story/encounters.hpp"

#include <cstring>

#include "platform/bytes.hpp"
#include "story/event_state.hpp"

namespace {

using Bytes = std::span<const std::uint8_t>;

// The table holds 324 four-byte pairs, 1296 bytes in all: a u16 trigger followed by the u16
// encounter it starts.
constexpr std::uint64_t trigger_table_offset = 566584;
constexpr std::uint64_t trigger_table_pairs = 324;

// The battle triggers the story starts, with the encounter each must name:
// the first trigger of a run maps to `first_encounter` and the rest follow it
// one by one; a run with no encounter takes whatever the table gives.
struct TriggerRun {
    std::int32_t first;
    std::int32_t last;
    std::int32_t first_encounter;  // -1: any
};

// No two runs overlap, so at most one run matches a trigger. Triggers between runs, such as 1330
// or 1336, match none and are rejected.
constexpr TriggerRun trigger_runs[] = {
    {1321, 1329, 517}, {1331, 1334, 526}, {1335, 1335, 904}, {1338, 1346, 530}, {1347, 1347, 905},
    {1352, 1352, 902}, {1353, 1357, -1},  {1439, 1443, -1},  {1522, 1522, -1},  {1462, 1462, 903},
    {1463, 1467, 593}, {1503, 1508, 607}, {1525, 1538, 613}, {1764, 1766, 758}, {1768, 1768, 761},
};

// Compares four bytes, so the literal's terminating null is part of the match: "ENC" only matches
// "ENC\0".
bool has_magic(Bytes bytes, std::uint64_t offset, const char (&magic)[4]) {
    return platform::in_bounds(bytes, offset, 4) && std::memcmp(bytes.data() + offset, magic, 4) == 0;
}

// Encounter k of an ENC block that runs from `block` to the end of `file`.
EncounterIds encounter_of_block(Bytes file, std::uint64_t block, std::int32_t encounter) {
    // The strict bound keeps the subspan non-empty before the magic is checked.
    require(block < file.size());
    const Bytes enc = file.subspan(static_cast<std::size_t>(block));
    require(has_magic(enc, 0, "ENC"));
    require(encounter != 0xFFFF && encounter >= 0);
    require(enc.size() >= 60);
    const std::uint64_t d = platform::load_u16le(enc.data() + 26);
    const std::uint64_t f = platform::load_u16le(enc.data() + 56);
    const std::uint64_t e = platform::load_u16le(enc.data() + 58);
    // Skips a 108-byte header, d 20-byte entries and f*e 24-byte entries, then 12 bytes per
    // encounter. For example, d=2, f=3, e=4 and encounter 5 give 108+40+288+60 = 496.
    const std::uint64_t record = 108 + 20 * d + 24 * f * e + 12 * static_cast<std::uint64_t>(encounter);
    require(platform::in_bounds(enc, record, 12));
    EncounterIds ids{};
    // Ids come from record bytes 2 to 11, inside the 12 bytes checked above; the first two bytes
    // of the record are not read.
    for (std::size_t slot = 0; slot < ids.size(); ++slot)
        ids[slot] = platform::load_u16le(enc.data() + record + 2 + 2 * slot);
    return ids;
}

}  // namespace

EncounterIds read_encounter(Bytes map_file, std::int32_t encounter) {
    // The container must state its own total size at offset 4, and its member count must be
    // between 16 and 25.
    require(map_file.size() >= 12 && has_magic(map_file, 0, "MRG"));
    require(platform::load_u32le(map_file.data() + 4) == map_file.size());
    const std::uint32_t count = platform::load_u32le(map_file.data() + 8);
    require(count >= 16 && count <= 25);
    // The ENC block is the container's last table entry and runs to the end.
    std::uint32_t block = 0;
    // The word at 8+4*count is the last one in the offset table (12+4*(count-1)). For example,
    // count 20 reads the word at 88.
    require(platform::try_read_u32le(map_file, 8 + 4 * std::uint64_t{count}, block));
    return encounter_of_block(map_file, block, encounter);
}

EncounterIds trigger_encounter(Bytes entry2, Bytes map_file, std::int32_t trigger) {
    const TriggerRun* run = nullptr;
    for (const TriggerRun& candidate : trigger_runs)
        if (trigger >= candidate.first && trigger <= candidate.last) run = &candidate;
    require(run != nullptr);

    std::int32_t encounter = -1;
    // The loop stops at the first pair naming the trigger, so a later duplicate is never seen.
    // Each pair is bounds-checked only when it is reached.
    for (std::uint64_t i = 0; i < trigger_table_pairs && encounter < 0; ++i) {
        const std::uint64_t pair = trigger_table_offset + 4 * i;
        require(platform::in_bounds(entry2, pair, 4));
        if (platform::load_u16le(entry2.data() + pair) == trigger)
            encounter = platform::load_u16le(entry2.data() + pair + 2);
    }
    require(encounter >= 0);
    // For example, trigger 1324 falls in run {1321,1329,517}, so the table must give 517+3 = 520.
    // Runs with -1 accept any encounter.
    if (run->first_encounter >= 0) require(encounter == run->first_encounter + (trigger - run->first));
    return read_encounter(map_file, encounter);
}

EncounterIds read_six_member_encounter(Bytes file, std::int32_t encounter) {
    require(file.size() >= 12 && has_magic(file, 0, "MRG"));
    // The six-member file's offset table starts at 12, so the word at 32 is member 5's start.
    require(platform::load_u32le(file.data() + 8) == 6);
    require(file.size() >= 36);
    const std::uint32_t block = platform::load_u32le(file.data() + 32);
    // This check allows block == size, but `encounter_of_block` then rejects it with its strict
    // bound.
    require(block <= file.size());
    return encounter_of_block(file, block, encounter);
}

EncounterIds read_encounter_899(Bytes file) {
    return read_six_member_encounter(file, 899);
}
