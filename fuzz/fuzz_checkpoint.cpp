#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_seeds.hpp"
#include "menus/save_files.hpp"
#include "support/save_file_writer.hpp"

namespace {

constexpr std::string_view letters = "1234567ABCDEFGHIJKLMNOPQRSTUVWXYZab";
constexpr std::array<std::int32_t, 12> rooms{1,     2,     3,     4,     17501, 17939,
                                             18041, 18001, 18649, 17981, 18195, 18645};

std::size_t extension_of(char letter) {
    constexpr std::array<std::size_t, 14> lengths{10, 22, 24, 30, 40, 44, 48, 52, 60, 64, 72, 80, 88, 112};
    if (letter >= 'A' && letter <= 'Z') return lengths[static_cast<std::size_t>(letter - 'A') / 2];
    return letter == 'a' || letter == 'b' ? 112 : 0;
}

void put_u32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The rest of the input laid out as a file of `letter`: cut or padded to the
// letter's length, the letter at byte 4 and a fresh checksum, so that inputs
// get past the checksum to the migrations and the rules.
std::vector<std::uint8_t> as_letter(char letter, std::uint8_t room, std::span<const std::uint8_t> input) {
    const bool old = letter == '1';
    const bool body = !old && letter != '2' && letter != '3';
    const std::size_t size = old ? 48 : 56 + (body ? 1079 : 0) + extension_of(letter);
    std::vector<std::uint8_t> file(input.begin(), input.begin() + std::min(input.size(), size));
    file.resize(size);
    if ((room & 0x80) != 0) {
        const auto id = save_id(rooms[(room & 0x7F) % rooms.size()]);
        std::memcpy(file.data(), id->data(), id->size());
    }
    file[4] = static_cast<std::uint8_t>(letter);
    const std::span<const std::uint8_t> all(file);
    if (old) {
        put_u32(file, 44, checkpoint_hash(all.first(44), {}, {}));
    } else {
        put_u32(file, 52,
                body ? checkpoint_hash(all, all.subspan(56, 1079), all.subspan(56 + 1079))
                     : checkpoint_hash(all, {}, {}));
    }
    return file;
}

// Writer-made files taken as they are (the pick past the last letter), and
// one laid out again by letter, so that runs start inside the migrations.
fuzz_seeds::Seeds seeds() {
    using test_support::SaveFileWriter;
    std::mt19937 random(7);
    const ResumeRecord record = test_support::random_valid_record(random);
    const auto input = [](std::size_t pick, const SaveFileWriter& writer) {
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(pick), 0};
        const std::vector<std::uint8_t> file = writer.bytes();
        bytes.insert(bytes.end(), file.begin(), file.end());
        return bytes;
    };
    const std::size_t as_is = letters.size();
    return {input(as_is, SaveFileWriter{.letter = '1'}),
            input(letters.find('4'), SaveFileWriter{.letter = '4'}),
            input(as_is, SaveFileWriter{.letter = 'b',
                                        .level = static_cast<std::uint8_t>(record.leader_level),
                                        .name = record.name,
                                        .extension = test_support::progress_extension(record, 112)})};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::span<const std::uint8_t> rest(data + 2, size - 2);
    const std::size_t pick = data[0] % (letters.size() + 1);
    const std::vector<std::uint8_t> file = pick == letters.size()
                                               ? std::vector<std::uint8_t>(rest.begin(), rest.end())
                                               : as_letter(letters[pick], data[1], rest);
    std::string message;
    const std::optional<ResumeRecord> record = parse_checkpoint(file, message);
    if (!record) {
        if (message != "Damaged or incompatible checkpoint.") std::abort();
        return 0;
    }
    // A record the rules pass as they stand is written back to the same
    // record; one accepted only through a short extension is never written.
    const std::optional<std::vector<std::uint8_t>> written = checkpoint_bytes(*record);
    if (valid_save_state(*record, false, false, false)) {
        if (!written) std::abort();
        std::string again;
        const std::optional<ResumeRecord> back = parse_checkpoint(*written, again);
        if (!back || !resume_equal(*back, *record) || again != message) std::abort();
    } else if (written) {
        std::abort();
    }
    return 0;
}
