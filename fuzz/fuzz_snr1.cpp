#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "data/dev_catalogue.hpp"
#include "data/snr1_module.hpp"

namespace {

bool known_error(const std::runtime_error& e) {
    const std::string_view message = e.what();
    return message == "Invalid SNR1 test module" || message.starts_with("Missing developer export ");
}

template <typename Action>
void run(Action&& action) {
    try {
        action();
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
    } catch (const std::runtime_error& e) {
        if (!known_error(e)) std::abort();
    }
}

}  // namespace

// Input: the bytes of a program module. The length field is mostly made to
// fit, so that the search reaches the tables; a top bit set in it keeps it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (size >= 48 && (bytes[47] & 0x80) == 0) {
        for (int i = 0; i < 4; ++i) bytes[44 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    const std::span<const std::uint8_t> module(bytes);
    run([&] {
        if (find_module_export(module, "sndFileTbl") >= size) std::abort();
    });
    run([&] {
        std::vector<TestTarget> rooms = detail::room_targets();
        const std::size_t count = rooms.size();
        load_room_names(rooms, module);
        if (rooms.size() != count) std::abort();
    });
    run([&] { detail::music_targets(module); });
    return 0;
}
