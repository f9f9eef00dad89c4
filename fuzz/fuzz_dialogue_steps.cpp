// The dialogue steps and the row derivation over random entries, messages and
// records. The input is a header (message, where entry 2 begins in the body,
// how far each entry's body is pushed in, the record's first words) and a
// body that the two entries share out. Only the event-data error may come
// out. Each entry is also run as the last bytes of its own allocation, so
// that a read past its end reaches AddressSanitizer's guard.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_seeds.hpp"
#include "platform/bytes.hpp"
#include "story/dialogue_steps.hpp"
#include "story/event_state.hpp"
#include "support/dialogue_writer.hpp"
#include "world/event_record.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Message (u16), split (u16), push-ins of entries 1 and 2 (u16 each), value,
// w1 and w11.
constexpr std::size_t header_size = 11;
// Messages run from here over every step's range.
constexpr std::int32_t first_message = 280;
constexpr std::int32_t message_span = 1400;
// Far enough for every fixed offset of the steps.
constexpr std::uint32_t max_push = 8192;

using Step = void (*)(DialogueFile, EventRecord&);
constexpr Step steps[] = {dialogue_step_295,  dialogue_step_395,  dialogue_step_446, dialogue_step_545,
                          dialogue_step_599,  dialogue_step_634,  dialogue_step_710, dialogue_step_832,
                          dialogue_step_1002, dialogue_step_1217, dialogue_step_1522};
constexpr DialogueGroup groups[] = {DialogueGroup::step_710, DialogueGroup::step_832,
                                    DialogueGroup::step_1002, DialogueGroup::step_1217,
                                    DialogueGroup::step_1522};

template <typename Action>
void guarded(Action&& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()) != "Unsupported Khoros 01 event data") std::abort();
    }
}

// An exact-size copy: its last byte is the allocation's last.
Bytes exact(std::span<const std::uint8_t> bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

void run_all(const Bytes& file, const EventRecord& start) {
    for (const Step step : steps) {
        EventRecord record = start;
        guarded([&] { step(file, record); });
    }
}

// Header and body of a seed whose entries are given whole (no push-in).
Bytes seed(std::int32_t m, const Bytes& entry1, const Bytes& entry2) {
    Bytes out(header_size, 0);
    const auto message = static_cast<std::uint16_t>(m - first_message);
    out[0] = static_cast<std::uint8_t>(message);
    out[1] = static_cast<std::uint8_t>(message >> 8);
    out[2] = static_cast<std::uint8_t>(entry1.size());
    out[3] = static_cast<std::uint8_t>(entry1.size() >> 8);
    out.insert(out.end(), entry1.begin(), entry1.end());
    out.insert(out.end(), entry2.begin(), entry2.end());
    return out;
}

fuzz_seeds::Seeds seeds() {
    using namespace test_support;
    const Bytes plain =
        script_member({{0, word_call(1, 5)}, {9, picture_call(2, 40)}, {16, s101_call(2, 1540)}});
    const Bytes listed_1522 =
        script_member({{211, word_call(10, 22)}, {393, picture_call(4, 1522)}, {407, s101_call(4, 1522)}});
    const Bytes list_295 = script_member(
        {{3130, picture_call(1, 101)}, {3171, word_call(0, 11)}, {3204, s19_call(295, 1)}}, 4400);
    const Bytes list_446 = script_member(
        {{5190, long_picture_call(1, 0x2345)}, {5243, word_call(1, 31)}, {5276, s101_call(1, 446)}}, 5427);
    const Bytes listed_832 = script_member({{1013, picture_call(1, 877)},
                                            {1104, word_call(7, 77)},
                                            {1137, s19_call(877, 1)},
                                            {1150, word_call(0, 5)},
                                            {1159, picture_call(1, 41)},
                                            {1166, s19_call(890, 1)}});
    return {seed(1540, plain, {}),   seed(1522, {}, listed_1522), seed(295, {}, list_295),
            seed(446, {}, list_446), seed(877, listed_832, {}),   seed(890, listed_832, {})};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < header_size) return 0;
    const std::span<const std::uint8_t> body(data + header_size, size - header_size);
    const std::int32_t m = first_message + platform::load_u16le(data) % message_span;
    const std::size_t split = platform::load_u16le(data + 2) % (body.size() + 1);
    // Made to the exact size, so that each entry also stands as a member
    // alone below.
    const auto pushed = [](std::uint16_t push, std::span<const std::uint8_t> part) {
        Bytes out;
        out.reserve(push % max_push + part.size());
        out.assign(push % max_push, 0xEE);
        out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const Bytes entry1 = pushed(platform::load_u16le(data + 4), body.first(split));
    const Bytes entry2 = pushed(platform::load_u16le(data + 6), body.subspan(split));

    EventRecord start;
    start.message_id = m;
    start.value = static_cast<std::int8_t>(data[8]);
    start.presentation[1] = static_cast<std::int8_t>(data[9]);
    start.presentation[11] = static_cast<std::int8_t>(data[10]);

    // Entry 2 ends the file; then entry 1 alone ends it.
    run_all(exact(test_support::dialogue_file(entry1, entry2)), start);
    run_all(exact(test_support::dialogue_file(entry1, {})), start);

    for (const DialogueGroup group : groups) {
        for (const Bytes* member : {&entry1, &entry2}) {
            guarded([&] { derive_dialogue_row(*member, m, group); });
        }
    }
    return 0;
}
