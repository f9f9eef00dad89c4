#pragma once

// The expected event-script bytes of the story steps, written as the text rows
// that the steps' tables quote and turned into data at compile time.
//
// A row is one of
//   "e1+504: 29 06 C0 11 29 16 C0 00"   bytes of member 1 from offset 504
//   "B e1+5: 1F C0 26 C0 13"            the same in file B of a step
//   "e1+1143: 20 C0 2F C3 ?? C0 ??"     ?? marks a byte that is not compared
//   "len(e1) >= 512", "len(A e0) > 250" a minimum member length
// Offsets are decimal, bytes two upper-case hex digits, separated by one
// blank. A file letter (A to D, or S for the battle script) names one of the
// files a step is given; a row without one belongs to file A.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

inline constexpr std::size_t max_row_bytes = 24;

struct CheckRow {
    char file = 'A';
    std::uint8_t entry = 0;
    std::uint32_t offset = 0;
    // Length of the compared run; 0 for a length row.
    std::uint8_t size = 0;
    std::array<std::uint8_t, max_row_bytes> bytes{};
    std::array<bool, max_row_bytes> compared{};
    // The member must hold at least this many bytes (length rows only).
    std::uint64_t min_length = 0;

    constexpr bool is_length() const { return size == 0; }
    // First byte past the run a byte row covers.
    constexpr std::uint64_t end() const { return std::uint64_t{offset} + size; }
};

// One file a step is given: its letter in the rows and the archive entry it
// is read from (17282 for the battle script the event state holds).
struct StepFile {
    char letter = 'A';
    std::int32_t archive_entry = 0;
};

// A step's rows and files, as the walker and the test builder see them.
struct CheckTable {
    std::string_view step;
    std::span<const StepFile> files;
    std::span<const CheckRow> rows;
};

namespace row_parse {

[[noreturn]] inline void malformed_row(std::string_view row) {
    (void)row;
    throw std::invalid_argument("Malformed story check row");
}

constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct RowCursor {
    std::string_view text;
    std::size_t pos = 0;

    constexpr bool at_end() const { return pos == text.size(); }
    constexpr char peek() const { return at_end() ? '\0' : text[pos]; }
    constexpr bool take(std::string_view literal) {
        if (text.substr(pos, literal.size()) != literal) return false;
        pos += literal.size();
        return true;
    }
    constexpr void expect(std::string_view literal) {
        if (!take(literal)) malformed_row(text);
    }
    constexpr std::uint64_t decimal() {
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (peek() >= '0' && peek() <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(text[pos++] - '0');
            if (++digits > 9) malformed_row(text);
        }
        if (digits == 0) malformed_row(text);
        return value;
    }
    // An optional file letter and a blank, then "e" and the member digit.
    constexpr void file_and_entry(CheckRow& row) {
        const char first = peek();
        if ((first >= 'A' && first <= 'D') || first == 'S') {
            row.file = first;
            ++pos;
            expect(" ");
        }
        expect("e");
        const char digit = peek();
        if (digit < '0' || digit > '9') malformed_row(text);
        row.entry = static_cast<std::uint8_t>(digit - '0');
        ++pos;
    }
};

}  // namespace row_parse

// Parses one row; throws std::invalid_argument on any malformed text, which in
// a constant expression stops the build.
constexpr CheckRow parse_row(std::string_view text) {
    CheckRow row;
    row_parse::RowCursor cursor{text};
    if (cursor.take("len(")) {
        cursor.file_and_entry(row);
        if (cursor.take(") >= ")) {
            row.min_length = cursor.decimal();
        } else {
            cursor.expect(") > ");
            row.min_length = cursor.decimal() + 1;
        }
        if (!cursor.at_end() || row.min_length == 0) row_parse::malformed_row(text);
        return row;
    }
    cursor.file_and_entry(row);
    cursor.expect("+");
    const std::uint64_t offset = cursor.decimal();
    row.offset = static_cast<std::uint32_t>(offset);
    cursor.expect(":");
    while (!cursor.at_end()) {
        cursor.expect(" ");
        if (row.size == max_row_bytes) row_parse::malformed_row(text);
        if (cursor.take("??")) {
            row.compared[row.size++] = false;
            continue;
        }
        const int high = row_parse::hex_digit(cursor.peek());
        if (high < 0) row_parse::malformed_row(text);
        ++cursor.pos;
        const int low = row_parse::hex_digit(cursor.peek());
        if (low < 0) row_parse::malformed_row(text);
        ++cursor.pos;
        row.bytes[row.size] = static_cast<std::uint8_t>(high * 16 + low);
        row.compared[row.size++] = true;
    }
    if (row.size == 0) row_parse::malformed_row(text);
    return row;
}

// A step's files and rows with their sizes fixed at compile time. Made only
// through `checks`, which refuses a row naming a file the step lacks.
template <std::size_t F, std::size_t R>
struct Checks {
    std::array<StepFile, F> files;
    std::array<CheckRow, R> rows;

    constexpr CheckTable view(std::string_view step) const { return {step, files, rows}; }
    // The position of a file letter in `files`, which is also the position of
    // that file's bytes in what a step passes to `check_rows`.
    constexpr std::size_t file_index(char letter) const {
        for (std::size_t i = 0; i < F; ++i)
            if (files[i].letter == letter) return i;
        throw std::invalid_argument("Story check row names a missing file");
    }
};

template <std::size_t F, std::size_t R>
consteval Checks<F, R> checks(const StepFile (&files)[F], const std::string_view (&rows)[R]) {
    Checks<F, R> out{};
    for (std::size_t i = 0; i < F; ++i) out.files[i] = files[i];
    for (std::size_t i = 0; i < R; ++i) {
        out.rows[i] = parse_row(rows[i]);
        (void)out.file_index(out.rows[i].file);
    }
    return out;
}
