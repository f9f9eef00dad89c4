#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "support/message_writer.hpp"

namespace test_support {

// The coded text of one caption set, built code by code. A caption table is a
// `MessageTableWriter` table whose message ids are the set ids (the reader
// does not look at its magic). Codes, numbers little-endian:
//   a run of 0x20-0x7E: a new card with that text, starting at the hold so
//     far with the fade-in so far;
//   0xF6 0x00 0x00 and a run: a new card of the player name and the run;
//   0xF8 w (u16): the hold grows by w frames;
//   0xF0 x (f32): later cards fade in over round(1 / x) frames (x in
//     [0.001, 1]); 0xEE x the same for the whole set's fade-out;
//   0xFA and four zeros, 0xFE: nothing;
//   0xFB or 0xFC, "<CL=$00FF00" or "</CL", ">": a colour tag; one coded 0xFC
//     turns the whole set green;
//   0xFF: the end of the set.
class CaptionText {
  public:
    CaptionText& card(std::string_view text);
    CaptionText& name_card(std::string_view after_name);
    CaptionText& hold(std::uint16_t frames);
    CaptionText& fade_in_step(float step) { return fade(0xF0, step); }
    CaptionText& fade_out_step(float step) { return fade(0xEE, step); }
    CaptionText& blank() { return raw({0xFA, 0, 0, 0, 0}); }
    // The tag that turns the set green, and the closing tag.
    CaptionText& green() { return tag(0xFC, "<CL=$00FF00"); }
    CaptionText& close_colour(std::uint8_t code = 0xFB) { return tag(code, "</CL"); }
    // The code byte, `text`, then ">".
    CaptionText& tag(std::uint8_t code, std::string_view text);
    CaptionText& separator() { return raw({0xFE}); }
    CaptionText& end() { return raw({0xFF}); }
    CaptionText& raw(std::initializer_list<std::uint8_t> bytes);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    operator std::vector<std::uint8_t>() const { return bytes_; }

  private:
    CaptionText& fade(std::uint8_t code, float step);
    std::vector<std::uint8_t> bytes_{};
};

// The opening's two sets as the test disc's event messages hold them:
// - set 22, white: "North of the coast" at frame 0 and "the year of ash" from
//   frame 30, both fading in over 16 frames (step 0.0625); hold 60, fade-out
//   8 frames (step 0.125);
// - set 23, green: the player name and " wakes" at frame 0, no fade-in;
//   hold 45, fade-out 15 frames (step 1 / 15).
inline constexpr std::uint16_t opening_caption_a = 22;
inline constexpr std::uint16_t opening_caption_b = 23;
std::vector<MessageTableWriter::Message> opening_caption_sets();

}  // namespace test_support
