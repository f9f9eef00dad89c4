#pragma once

// What the story steps share: the walk over their check rows, reading the
// bytes a step takes its values from, and the effects several steps apply.

#include <cstdint>
#include <initializer_list>
#include <span>

#include "story/check_rows.hpp"

struct EventState;
struct InventoryBlock;
struct ProgressBlock;

using EventBytes = std::span<const std::uint8_t>;

// Compares every row of a step's table, in order, against the files the step
// was given (in the order of the table's files); any difference, short member
// or malformed container raises the event-data error.
void check_rows(const CheckTable& table, std::initializer_list<EventBytes> files);

template <std::size_t F, std::size_t R>
void check_rows(const Checks<F, R>& table, std::initializer_list<EventBytes> files) {
    check_rows(table.view({}), files);
}

// The byte at `offset` of member `entry` of an event file.
std::uint8_t event_byte(EventBytes file, std::uint32_t entry, std::uint64_t offset);

// The story stage: the progress block's stage word and script variable 6,
// always written together.
std::int32_t story_stage(const EventState& state);
void set_story_stage(EventState& state, std::int32_t stage);
// A step's guard on the stage it belongs to.
void require_stage(const EventState& state, std::int32_t stage);

// An item's count rises by `count`, up to 99; an item id of 983 or more is
// the standard out-of-range error.
void grant_item(InventoryBlock& inventory, std::uint32_t item, std::uint32_t count);

// Money rises by `amount`, up to 999,999.
void grant_money(ProgressBlock& progress, std::uint64_t amount);
