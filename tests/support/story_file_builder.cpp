/*
 * Builds the story archive members that check tables expect by merging the tables' rows byte by
 * byte. Each row names a file letter, mapped to an archive entry, and a member index. Byte rows
 * fill offsets and length rows set a minimum length; two compared bytes that differ at one offset
 * throw. set() adds bytes outside the tables, members() fills the gaps with 0xEE, and file() wraps
 * an entry's members in an event container.
 */
#include "support/story_file_builder.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "support/event_data_writer.hpp"
#include "support/picture_writer.hpp"

namespace test_support {

StoryFileBuilder::StoryFileBuilder(std::span<const CheckTable> tables) {
    for (const CheckTable& table : tables) {
        for (const CheckRow& row : table.rows) {
            // When several files share the letter, the last one's entry is used.
            std::int32_t entry = -1;
            for (const StepFile& file : table.files)
                if (file.letter == row.file) entry = file.archive_entry;
            if (entry < 0) throw std::logic_error("row names no file in " + std::string(table.step));
            Member& m = member(entry, row.entry);
            // Length rows place no bytes; when a member has several, the largest wins.
            if (row.is_length()) {
                m.min_length = std::max(m.min_length, row.min_length);
                continue;
            }
            for (std::size_t i = 0; i < row.size; ++i) {
                try {
                    place(m, row.offset + i, row.bytes[i], row.compared[i]);
                } catch (const std::logic_error&) {
                    throw std::logic_error("row of " + std::string(table.step) + " disagrees at entry " +
                                           std::to_string(entry) + " member " + std::to_string(row.entry) +
                                           " offset " + std::to_string(row.offset + i));
                }
            }
        }
    }
}

StoryFileBuilder::Member& StoryFileBuilder::member(std::int32_t archive_entry, std::uint32_t index) {
    std::vector<Member>& members = files_[archive_entry];
    // Asking for member 3 of an entry with one member adds empty members 1 and 2.
    if (members.size() <= index) members.resize(index + 1);
    return members[index];
}

void StoryFileBuilder::place(Member& m, std::uint64_t offset, std::uint8_t value, bool compared) {
    if (m.bytes.size() <= offset) {
        // Growth fills with -1, marking unset bytes, and leaves the new bytes uncompared.
        m.bytes.resize(offset + 1, -1);
        m.compared.resize(offset + 1, false);
    }
    const auto at = static_cast<std::size_t>(offset);
    // A byte that is not compared only makes the member long enough.
    if (!compared) return;
    // Repeating the same compared value is allowed.
    if (m.compared[at] && m.bytes[at] != value) throw std::logic_error("conflicting bytes");
    m.bytes[at] = value;
    m.compared[at] = true;
}

void StoryFileBuilder::set(std::int32_t archive_entry, std::uint32_t member_index, std::uint64_t offset,
                           std::uint8_t value) {
    Member& m = member(archive_entry, member_index);
    // Grows the member first so the offset exists.
    place(m, offset, value, false);
    if (m.compared[offset] && m.bytes[offset] != value)
        throw std::logic_error("set over a compared byte at offset " + std::to_string(offset));
    // The byte stays uncompared, so a later set may replace it.
    m.bytes[offset] = value;
}

std::vector<std::vector<std::uint8_t>> StoryFileBuilder::members(std::int32_t archive_entry) const {
    std::vector<std::vector<std::uint8_t>> out;
    // files_.at throws out_of_range for an entry that no row or set named.
    for (const Member& m : files_.at(archive_entry)) {
        // Bytes that no row or set fixed read 0xEE, and a member shorter than its min_length is
        // padded with 0xEE up to that length.
        std::vector<std::uint8_t> bytes(std::max<std::uint64_t>(m.bytes.size(), m.min_length), 0xEE);
        for (std::size_t i = 0; i < m.bytes.size(); ++i)
            if (m.bytes[i] >= 0) bytes[i] = static_cast<std::uint8_t>(m.bytes[i]);
        out.push_back(std::move(bytes));
    }
    return out;
}

std::vector<std::uint8_t> StoryFileBuilder::file(std::int32_t archive_entry) const {
    return container(members(archive_entry));
}

std::vector<std::int32_t> StoryFileBuilder::entries() const {
    std::vector<std::int32_t> out;
    // In ascending entry order, as the map keeps them.
    for (const auto& [entry, members] : files_) out.push_back(entry);
    return out;
}

std::vector<std::uint8_t> StoryFileBuilder::container(const std::vector<std::vector<std::uint8_t>>& members) {
    return event_container(members);
}

}  // namespace test_support
