/*
 * Builds the coded byte stream of a caption set by appending one code at a time to a byte vector.
 * Each builder method returns the same object, so calls chain and the chain's order is the order
 * of the codes in the set. opening_caption_sets pairs the two opening set ids with such chains,
 * each closed by 0xFF.
 */
#include "support/caption_writer.hpp"

#include <cstring>

namespace test_support {

CaptionText& CaptionText::card(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}

// The three bytes 0xF6 0 0 start a player-name card, and the run that follows is the text shown
// after the name.
CaptionText& CaptionText::name_card(std::string_view after_name) {
    raw({0xF6, 0x00, 0x00});
    return card(after_name);
}

// The frame count goes low byte first, so hold(30) gives F8 1E 00.
CaptionText& CaptionText::hold(std::uint16_t frames) {
    return raw({0xF8, static_cast<std::uint8_t>(frames), static_cast<std::uint8_t>(frames >> 8)});
}

// The text goes through card, so it lands as a plain run between the code byte and the closing
// '>'.
CaptionText& CaptionText::tag(std::uint8_t code, std::string_view text) {
    bytes_.push_back(code);
    card(text);
    bytes_.push_back('>');
    return *this;
}

CaptionText& CaptionText::raw(std::initializer_list<std::uint8_t> bytes) {
    // Byte by byte: g++ 12 misreads a range insert inlined into the builder
    // chains as an overflow.
    for (const std::uint8_t b : bytes) bytes_.push_back(b);
    return *this;
}

// The float's bit pattern is copied out with memcpy and written little-endian after the code. For
// example, 0.0625f has bits 0x3D800000, so fade_in_step(0.0625f) gives F0 00 00 80 3D.
CaptionText& CaptionText::fade(std::uint8_t code, float step) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &step, 4);
    return raw({code, static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)});
}

std::vector<MessageTableWriter::Message> opening_caption_sets() {
    return {
        {opening_caption_a, CaptionText()
                                .fade_in_step(0.0625f)
                                .card("North of the coast")
                                .hold(30)
                                .card("the year of ash")
                                .hold(30)
                                .fade_out_step(0.125f)
                                .end()},
        {opening_caption_b,
         CaptionText().green().name_card(" wakes").close_colour().hold(45).fade_out_step(1.0f / 15).end()},
    };
}

}  // namespace test_support
