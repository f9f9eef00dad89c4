#include "data/pictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>

#include "support/byte_writer.hpp"
#include "support/expect_error.hpp"
#include "support/picture_writer.hpp"

namespace {

using test_support::FiFont;
using test_support::IndexedImage;
using test_support::MrgContainer;
using test_support::pixel;
using test_support::raises;
using test_support::Rgba;

Asset asset_of(std::vector<std::uint8_t> bytes) {
    return Asset{std::move(bytes), false};
}

// A small image whose pixel (x, y) has palette index 1 + x + 3y.
IndexedImage three_by_two() {
    IndexedImage image;
    image.width = 3;
    image.height = 2;
    image.stride = 5;
    image.indices = {1, 2, 3, 0xEE, 0xEE, 4, 5, 6, 0xEE, 0xEE};  // 0xEE: row padding, never read
    return image;
}

Atlas decode_alone(const std::vector<std::uint8_t>& bytes, std::uint64_t offset = 0) {
    std::uint64_t budget = 0;
    return decode_indexed_image(asset_of(bytes), offset, budget);
}

TEST(IndexedImage, CopiesPaletteColoursRowByRowSkippingStridePadding) {
    IndexedImage image = three_by_two();
    image.palette.assign(256, Rgba{0, 0, 0, 0});
    for (std::uint8_t i = 1; i <= 6; ++i) image.palette[i] = {std::uint8_t(10 * i), std::uint8_t(i), 7, 255};
    image.palette[5] = {10, 20, 30, 128};  // alpha is copied unscaled

    std::vector<std::uint8_t> bytes(9, 0xAB);  // the image need not start the asset
    const auto body = image.bytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    std::uint64_t budget = 100;
    const Atlas atlas = decode_indexed_image(asset_of(bytes), 9, budget);

    ASSERT_EQ(atlas.width, 3u);
    ASSERT_EQ(atlas.height, 2u);
    ASSERT_EQ(atlas.pixels.size(), 24u);
    EXPECT_EQ(budget, 124u);
    EXPECT_EQ(pixel(atlas, 0, 0), (Rgba{10, 1, 7, 255}));
    EXPECT_EQ(pixel(atlas, 2, 0), (Rgba{30, 3, 7, 255}));
    EXPECT_EQ(pixel(atlas, 0, 1), (Rgba{40, 4, 7, 255}));
    EXPECT_EQ(pixel(atlas, 1, 1), (Rgba{10, 20, 30, 128}));
    EXPECT_EQ(pixel(atlas, 2, 1), (Rgba{60, 6, 7, 255}));
}

TEST(IndexedImage, DepthFourAcceptsIndicesBelowSixteenOnly) {
    IndexedImage image;
    image.width = 2;
    image.depth = 4;
    image.indices = {15, 0};
    const Atlas atlas = decode_alone(image.bytes());
    EXPECT_EQ(pixel(atlas, 0, 0), (Rgba{15, 30, 45, 255}));

    image.indices = {0, 16};
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { decode_alone(image.bytes()); }, "Invalid indexed palette index"));
}

TEST(IndexedImage, BudgetRefusesAPictureThatWouldPassTheLimit) {
    IndexedImage image;
    image.width = 4;
    image.height = 2;  // 32 bytes of RGBA
    const Asset asset = asset_of(image.bytes());

    std::uint64_t budget = picture_budget_limit - 32;
    EXPECT_NO_THROW(decode_indexed_image(asset, 0, budget));
    EXPECT_EQ(budget, picture_budget_limit);

    budget = picture_budget_limit - 31;
    EXPECT_TRUE(raises<std::runtime_error>([&] { decode_indexed_image(asset, 0, budget); },
                                           "Font exceeds native texture limit"));
}

// The bytes of a 2 x 2 image as `edit` leaves it.
std::vector<std::uint8_t> two_by_two(const std::function<void(IndexedImage&)>& edit) {
    IndexedImage image;
    image.width = 2;
    image.height = 2;
    edit(image);
    return image.bytes();
}

TEST(IndexedImage, RejectsBrokenHeadersAndShortData) {
    struct Case {
        std::string name;
        std::function<void(IndexedImage&)> edit;
        std::ptrdiff_t trim;  // bytes cut from the end
        const char* message;
    };
    const auto keep = [](IndexedImage&) {};
    const std::vector<Case> cases = {
        {"no room for the stride word", keep, -1, "Truncated data field"},
        {"chunk type", [](IndexedImage& i) { i.chunk_type = 25; }, 0,
         "Expected a RenderWare image in indexed page"},
        {"struct id", [](IndexedImage& i) { i.struct_id = 2; }, 0,
         "Expected a RenderWare image in indexed page"},
        {"struct size", [](IndexedImage& i) { i.struct_size = 20; }, 0,
         "Expected a RenderWare image in indexed page"},
        {"zero width", [](IndexedImage& i) { i.width = 0; }, 0, "Unsupported indexed page layout"},
        {"zero height", [](IndexedImage& i) { i.height = 0; }, 0, "Unsupported indexed page layout"},
        {"stride below width", [](IndexedImage& i) { i.width = 3, i.stride = 2, i.indices.assign(2, 0); }, 0,
         "Unsupported indexed page layout"},
        {"depth 2", [](IndexedImage& i) { i.depth = 2; }, 0, "Unsupported indexed page layout"},
        {"depth 16",
         [](IndexedImage& i) {
             i.depth = 16, i.palette = {{1, 2, 3, 4}};
         },
         0, "Unsupported indexed page layout"},
        {"palette one byte short", keep, 1, "Truncated indexed bitmap"},
        {"rows far past the end", [](IndexedImage& i) { i.height = 0xFFFFFFFF, i.indices = {0}; }, 0,
         "Truncated indexed bitmap"},
        {"stride far past the end", [](IndexedImage& i) { i.stride = 0xFFFFFFFF, i.indices = {0}; }, 0,
         "Truncated indexed bitmap"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = two_by_two(c.edit);
        // A negative trim leaves only the header words before the stride.
        bytes.resize(c.trim < 0 ? 39 : bytes.size() - static_cast<std::size_t>(c.trim));
        EXPECT_TRUE(raises<std::runtime_error>([&] { decode_alone(bytes); }, c.message)) << c.name;
    }
    EXPECT_TRUE(raises<std::runtime_error>([] { decode_alone(IndexedImage{}.bytes(), 1u << 20); },
                                           "Truncated data field"));
    EXPECT_TRUE(raises<std::runtime_error>(
        [] { decode_alone(IndexedImage{}.bytes(), ~std::uint64_t{0} - 8); }, "Truncated data field"));
}

// When two faults apply, the check made first names the error: header words,
// then the chunk ids, then the layout, then the data's length, then the
// budget, then the indices.
TEST(IndexedImage, EarlierCheckWinsWhenTwoFaultsApply) {
    struct Case {
        std::string name;
        std::function<void(IndexedImage&)> edit;
        std::size_t keep;  // bytes kept from the start; 0 keeps all
        std::uint64_t budget;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"wrong chunk type, no stride word", [](IndexedImage& i) { i.chunk_type = 25; }, 39, 0,
         "Truncated data field"},
        {"wrong struct id, zero width", [](IndexedImage& i) { i.struct_id = 2, i.width = 0; }, 0, 0,
         "Expected a RenderWare image in indexed page"},
        {"depth 2, no indices or palette", [](IndexedImage& i) { i.depth = 2; }, 40, 0,
         "Unsupported indexed page layout"},
        {"palette short, budget spent", [](IndexedImage&) {}, 40 + 4 + 1023, picture_budget_limit,
         "Truncated indexed bitmap"},
        {"budget spent, index past a depth-4 palette",
         [](IndexedImage& i) { i.depth = 4, i.indices.assign(4, 16); }, 0, picture_budget_limit,
         "Font exceeds native texture limit"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = two_by_two(c.edit);
        if (c.keep != 0) bytes.resize(c.keep);
        std::uint64_t budget = c.budget;
        EXPECT_TRUE(
            raises<std::runtime_error>([&] { decode_indexed_image(asset_of(bytes), 0, budget); }, c.message))
            << c.name;
    }
}

// A one-pixel image of palette colour {red, 0, 0, 255}.
std::vector<std::uint8_t> dot(std::uint8_t red) {
    IndexedImage image;
    image.palette.assign(256, Rgba{red, 0, 0, 255});
    return image.bytes();
}

std::uint8_t red_of(const Atlas& atlas) {
    return atlas.pixels.at(0);
}

TEST(MergedImage, DecodesTheMemberAtItsOffsetWithFlagBitsCleared) {
    MrgContainer mrg{.members = {dot(1), dot(2), dot(3)}};
    mrg.offset_flags = 3;
    const Asset asset = asset_of(mrg.bytes());
    EXPECT_EQ(red_of(mrg_image(asset, 0)), 1);
    EXPECT_EQ(red_of(mrg_image(asset, 2)), 3);
}

TEST(MergedImage, RejectsShortContainersWrongMagicAndMissingMembers) {
    const std::vector<std::uint8_t> good = MrgContainer{.members = {dot(1)}}.bytes();
    const auto first = [&](std::size_t n) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + n);
    };
    std::vector<std::uint8_t> wrong_magic = good;
    wrong_magic[2] = 'X';
    std::vector<std::uint8_t> no_offset_word = good;
    no_offset_word.resize(12);
    no_offset_word[8] = 5;  // five members claimed, no offset word present

    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t index;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"three bytes", first(3), 0, "Truncated data field"},
        {"magic only", first(4), 0, "Missing merged image"},
        {"seven bytes", first(7), 0, "Missing merged image"},
        {"eight bytes", first(8), 0, "Truncated data field"},
        {"eleven bytes", first(11), 0, "Truncated data field"},
        {"wrong magic", wrong_magic, 0, "Missing merged image"},
        {"index equal to the count", good, 1, "Missing merged image"},
        {"offset word past the end", no_offset_word, 4, "Truncated data field"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(raises<std::runtime_error>([&] { mrg_image(asset_of(c.bytes), c.index); }, c.message))
            << c.name;
    }
}

TEST(Portrait, ReadsABareImageOrTheFirstMember) {
    EXPECT_EQ(red_of(portrait_image(asset_of(dot(7)), false)), 7);
    EXPECT_EQ(red_of(portrait_image(asset_of(MrgContainer{.members = {dot(8), dot(9)}}.bytes()), true)), 8);
    // The member offset's two flag bits are cleared here too.
    const MrgContainer flagged{.members = {dot(10)}, .offset_flags = 2};
    EXPECT_EQ(red_of(portrait_image(asset_of(flagged.bytes()), true)), 10);
}

TEST(Portrait, RejectsWhatIsNotAPortraitContainer) {
    std::vector<std::uint8_t> sixteen = MrgContainer{.members = {}}.bytes();
    sixteen.resize(16);
    std::vector<std::uint8_t> fifteen = MrgContainer{.members = {dot(1)}}.bytes();
    fifteen.resize(15);
    std::vector<std::uint8_t> wrong_magic = MrgContainer{.members = {dot(1)}}.bytes();
    wrong_magic[0] = 'm';
    for (const auto& bytes : {sixteen, fifteen, wrong_magic}) {
        EXPECT_TRUE(raises<std::runtime_error>([&] { portrait_image(asset_of(bytes), true); },
                                               "Expected portrait MRG"));
    }
}

std::vector<std::vector<std::uint8_t>> dots(int count) {
    std::vector<std::vector<std::uint8_t>> members;
    for (int i = 0; i < count; ++i) members.push_back(dot(static_cast<std::uint8_t>(40 + i)));
    return members;
}

TEST(TitleImages, DecodesTheTenMembersInOrder) {
    const auto images = title_images(asset_of(MrgContainer{.members = dots(10)}.bytes()));
    ASSERT_EQ(images.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(red_of(images[i]), 40 + i);

    const auto flagged = title_images(asset_of(MrgContainer{.members = dots(10), .offset_flags = 3}.bytes()));
    ASSERT_EQ(flagged.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(red_of(flagged[i]), 40 + i);
}

TEST(TitleImages, RejectsAnythingButTheTenImageContainer) {
    const std::vector<std::uint8_t> good = MrgContainer{.members = dots(10)}.bytes();
    const auto size = static_cast<std::uint32_t>(good.size());
    std::vector<std::uint8_t> wrong_magic = good;
    wrong_magic[1] = 'r';
    std::vector<std::uint8_t> fifty_one = good;
    fifty_one.resize(51);
    fifty_one[4] = 51;
    fifty_one[5] = fifty_one[6] = fifty_one[7] = 0;

    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"nine members", MrgContainer{.members = dots(9)}.bytes()},
        {"eleven members", MrgContainer{.members = dots(11)}.bytes()},
        {"length one short", MrgContainer{.members = dots(10), .total_length = size - 1}.bytes()},
        {"length one long", MrgContainer{.members = dots(10), .total_length = size + 1}.bytes()},
        {"wrong magic", wrong_magic},
        {"fifty-one bytes", fifty_one},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(raises<std::runtime_error>([&] { title_images(asset_of(c.second)); },
                                               "Expected the ten-image title MRG"))
            << c.first;
    }
}

// Members all pointing at one large image: the shared budget stops the
// container once its pictures together pass 64 MiB.
TEST(TitleImages, MembersShareOneBudget) {
    IndexedImage large;
    large.width = 2048;
    large.height = 1024;  // 8 MiB of RGBA; eight fill the budget, the ninth passes it
    MrgContainer mrg{.members = {large.bytes()}};
    std::vector<std::uint8_t> bytes = mrg.bytes();
    test_support::ByteWriter header;
    header.text(std::string_view("MRG\0", 4)).u32(0).u32(10);
    for (int i = 0; i < 10; ++i) header.u32(52);
    std::vector<std::uint8_t> title = header.take();
    title.insert(title.end(), bytes.begin() + 16, bytes.end());  // the image, now at offset 52
    const auto total = static_cast<std::uint32_t>(title.size());
    for (int i = 0; i < 4; ++i) title[4 + i] = static_cast<std::uint8_t>(total >> (8 * i));

    EXPECT_TRUE(raises<std::runtime_error>([&] { title_images(asset_of(title)); },
                                           "Font exceeds native texture limit"));
}

TEST(FiFont, PageCountIsTheSumOfBothCounts) {
    FiFont font{.pages = {dot(1), dot(2), dot(3), dot(4), dot(5)}, .first_count = 3, .second_count = 2};
    const auto pages = decode_fi_font(asset_of(font.bytes()));
    ASSERT_EQ(pages.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(red_of(pages[i]), i + 1);
}

// Page offsets are used as they stand; only MRG member offsets carry flag bits.
TEST(FiFont, PageOffsetsAreNotMasked) {
    for (const std::uint32_t gap : {1u, 2u, 3u}) {
        const FiFont font{.pages = {dot(11), dot(12)}, .page_gap = gap};
        const auto pages = decode_fi_font(asset_of(font.bytes()));
        ASSERT_EQ(pages.size(), 2u) << "gap " << gap;
        EXPECT_EQ(red_of(pages[0]), 11) << "gap " << gap;
        EXPECT_EQ(red_of(pages[1]), 12) << "gap " << gap;
    }
}

TEST(FiFont, PagesShareOneBudget) {
    IndexedImage large;
    large.width = 4096;
    large.height = 4096;  // exactly the 64 MiB budget
    FiFont font{.pages = {large.bytes()}, .first_count = 2};
    std::vector<std::uint8_t> bytes = font.bytes();
    // The directory's second word, which the writer left as padding, points
    // at the same page again.
    std::vector<std::uint8_t> directory(bytes.begin() + 32, bytes.begin() + 36);
    ASSERT_EQ(directory[0], 36);
    bytes.insert(bytes.begin() + 36, directory.begin(), directory.end());
    for (int w = 0; w < 2; ++w) bytes[32 + 4 * w] = 40;

    EXPECT_TRUE(raises<std::runtime_error>([&] { decode_fi_font(asset_of(bytes)); },
                                           "Font exceeds native texture limit"));
}

TEST(FiFont, RejectsBadHeadersAndDirectories) {
    const std::vector<std::uint8_t> five =
        FiFont{.pages = dots(5), .first_count = 3, .second_count = 2}.bytes();
    std::vector<std::uint8_t> four_words(five.begin(), five.begin() + 48);
    std::vector<std::uint8_t> wrong_magic = five;
    wrong_magic[1] = 'G';
    std::vector<std::uint8_t> thirty_five(five.begin(), five.begin() + 35);
    std::vector<std::uint8_t> page_outside = FiFont{.pages = dots(1)}.bytes();
    page_outside[32 + 2] = 0x10;  // page offset 1 MiB past a small file

    const std::vector<std::tuple<std::string, std::vector<std::uint8_t>, const char*>> cases = {
        {"four offset words for five pages", four_words, "Truncated FIG page directory"},
        {"no pages", FiFont{.pages = dots(1), .first_count = 0}.bytes(), "Truncated FIG page directory"},
        {"wrong magic", wrong_magic, "Expected a retail FI font"},
        {"thirty-five bytes", thirty_five, "Expected a retail FI font"},
        {"page offset outside", page_outside, "Truncated data field"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t>& bytes = std::get<1>(c);
        EXPECT_TRUE(raises<std::runtime_error>([&] { decode_fi_font(asset_of(bytes)); }, std::get<2>(c)))
            << std::get<0>(c);
    }
}

Atlas solid(std::uint32_t width, std::uint32_t height, Rgba colour) {
    Atlas atlas{width, height, {}};
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        atlas.pixels.insert(atlas.pixels.end(), colour.begin(), colour.end());
    }
    return atlas;
}

void set_pixel(Atlas& atlas, std::uint32_t x, std::uint32_t y, Rgba colour) {
    std::copy(colour.begin(), colour.end(), atlas.pixels.begin() + (std::size_t{y} * atlas.width + x) * 4);
}

TEST(Widen, PicturesOfOtherSizesPassUnchanged) {
    for (const auto& [w, h] : {std::pair{640u, 448u}, {512u, 447u}, {511u, 480u}}) {
        Atlas source = solid(w, h, {1, 2, 3, 4});
        set_pixel(source, 5, 6, {9, 9, 9, 9});
        EXPECT_EQ(widen_512_to_684(source, false), source) << w << " x " << h;
        EXPECT_EQ(widen_512_to_684(source, true), source) << w << " x " << h;
    }
}

// The widened picture is a new picture and is held to the limit of the RGBA
// bytes a reader makes: 684 x 24,528 pixels fit in 64 MiB, one row more does
// not. A 512 x 32,768 picture decodes within the limit and would widen into
// one allocation of 90 MB.
TEST(Widen, RefusesAWidenedPicturePastTheReadersLimit) {
    const auto tall = [](std::uint32_t height) {
        return Atlas{512, height, std::vector<std::uint8_t>(std::size_t{512} * height * 4, 90)};
    };
    for (const bool title : {false, true}) {
        for (const std::uint32_t height : {24'529u, 32'768u}) {
            EXPECT_TRUE(raises<std::runtime_error>([&] { (void)widen_512_to_684(tall(height), title); },
                                                   "Font exceeds native texture limit"))
                << height << " rows, title " << title;
        }
    }
    const Atlas wide = widen_512_to_684(tall(24'528), false);
    EXPECT_EQ(wide.width, 684u);
    EXPECT_EQ(wide.height, 24'528u);
    EXPECT_EQ(pixel(wide, 86, 24'527), (Rgba{90, 90, 90, 90}));
}

TEST(Widen, UniformPictureGetsEdgeColourFadingToSixtyTwoPercent) {
    // 0.62 * c rounded: 124 for 200, 31 for 50, 1 for 2.
    for (const auto& [c, outer] : {std::pair{200, 124}, {50, 31}, {2, 1}}) {
        for (const bool title : {false, true}) {
            const auto v = static_cast<std::uint8_t>(c);
            Atlas source = solid(512, 480, {v, v, v, 7});
            const Atlas wide = widen_512_to_684(source, title);
            ASSERT_EQ(wide.width, 684u);
            ASSERT_EQ(wide.height, 480u);
            for (const std::uint32_t y : {0u, 100u, 479u}) {
                const auto o = static_cast<std::uint8_t>(outer);
                EXPECT_EQ(pixel(wide, 85, y), (Rgba{v, v, v, 255})) << c << " title " << title;
                EXPECT_EQ(pixel(wide, 598, y), (Rgba{v, v, v, 255})) << c << " title " << title;
                EXPECT_EQ(pixel(wide, 0, y), (Rgba{o, o, o, 255})) << c << " title " << title;
                EXPECT_EQ(pixel(wide, 683, y), (Rgba{o, o, o, 255})) << c << " title " << title;
                EXPECT_EQ(pixel(wide, 86, y), (Rgba{v, v, v, 7}));  // the picture itself, alpha kept
                EXPECT_EQ(pixel(wide, 597, y), (Rgba{v, v, v, 7}));
            }
        }
    }
}

TEST(Widen, BandStartsWithTheRowsOwnEdgeColour) {
    Atlas source = solid(512, 448, {0, 0, 0, 255});
    for (std::uint32_t y = 224; y < 448; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) set_pixel(source, x, y, {240, 240, 240, 255});
    }
    const Atlas wide = widen_512_to_684(source, false);
    EXPECT_EQ(pixel(wide, 85, 223), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(wide, 598, 223), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(wide, 85, 224), (Rgba{240, 240, 240, 255}));
    EXPECT_EQ(pixel(wide, 598, 224), (Rgba{240, 240, 240, 255}));
    // Two columns out the averaged edge colour has taken over: mid-grey near the step.
    EXPECT_GT(pixel(wide, 83, 223)[0], 40);
    EXPECT_LT(pixel(wide, 83, 224)[0], 200);
}

// A bright mark in the border strip that continues the previous period shows
// in the band at the first row of the next period and fades out over 36 rows;
// the first period has nothing to fade from.
TEST(Widen, NextPeriodFadesInFromThePreviousOne) {
    struct Case {
        bool title;
        std::uint32_t period;
        std::uint32_t mark_row;          // first source row that continues the first period
        std::uint32_t left_mark_column;  // source columns sampled for band column 40
        std::uint32_t right_mark_column;
    };
    for (const Case& c : {Case{false, 96, 96, 45, 466}, Case{true, 144, 354, 53, 192}}) {
        const Atlas plain = widen_512_to_684(solid(512, 448, {100, 100, 100, 255}), c.title);
        Atlas source = solid(512, 448, {100, 100, 100, 255});
        for (std::uint32_t row = c.mark_row; row < c.mark_row + 36; ++row) {
            set_pixel(source, c.left_mark_column, row, {200, 200, 200, 255});
            set_pixel(source, c.right_mark_column, row, {200, 200, 200, 255});
        }
        const Atlas wide = widen_512_to_684(source, c.title);

        for (const std::uint32_t column : {85u - 40u, 598u + 40u}) {
            const std::uint32_t p = c.period;
            const int at_start = pixel(wide, column, p)[0];
            const int halfway = pixel(wide, column, p + 18)[0];
            const int base = pixel(plain, column, p)[0];
            EXPECT_GT(at_start, base + 30) << "title " << c.title << " column " << column;
            EXPECT_GT(halfway, base + 10) << "title " << c.title << " column " << column;
            EXPECT_LT(halfway, at_start) << "title " << c.title << " column " << column;
            for (const std::uint32_t y : {0u, 18u, p + 36}) {
                EXPECT_EQ(pixel(wide, column, y), pixel(plain, column, y))
                    << "title " << c.title << " row " << y;
            }
        }
    }
}

// Band columns worked by hand from the widening formula. Source columns 0
// and 511 are white, the rest black, so the edge is 255, the edge mean over
// the five edge columns 51, and the border strip holds 255 only where it
// reaches the edge column itself (band column 85 of the plain variant):
// texture mean 255/86. Columns 1 and 2 are the edge colour giving way to the
// mean, column 3 on is the mean less the faded texture, darkened outward.
TEST(Widen, EdgeColourGivesWayToTheEdgeMeanWithinThreeColumns) {
    Atlas source = solid(512, 448, {0, 0, 0, 255});
    for (std::uint32_t y = 0; y < 448; ++y) {
        set_pixel(source, 0, y, {255, 255, 255, 255});
        set_pixel(source, 511, y, {255, 255, 255, 255});
    }
    const Atlas wide = widen_512_to_684(source, false);
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> band = {
        {0, 255}, {1, 202}, {2, 102}, {3, 49}, {4, 48}, {5, 48}, {85, 180},
    };
    for (const std::uint32_t y : {0u, 50u, 200u, 447u}) {
        for (const auto& [i, v] : band) {
            EXPECT_EQ(pixel(wide, 85 - i, y), (Rgba{v, v, v, 255}))
                << "left band column " << i << " row " << y;
            EXPECT_EQ(pixel(wide, 598 + i, y), (Rgba{v, v, v, 255}))
                << "right band column " << i << " row " << y;
        }
    }
}

// One bright source pixel in the border strip that band column 42 samples,
// on an otherwise black picture: the edge terms are 0, and that band column
// holds k * (255 - 255/86) darkened by 1 - 0.38 * S(0.5) = 0.81 (194 with
// k = 0.95, 106 with the title's 0.52) while its neighbours stay black. On the
// title art the strip sampled moves with the period number q (mod 4), so the
// pixel shows only in the rows of its own period.
TEST(Widen, BorderStripTextureLandsInTheBandDarkenedOutward) {
    struct Case {
        bool title;
        std::uint32_t q;
        std::uint32_t source_row;
        std::uint32_t left_column;   // sampled for left band column 42 in period q
        std::uint32_t right_column;  // the same for the right band
        std::uint8_t shown;
    };
    const std::vector<Case> cases = {
        {false, 0, 50, 43, 468, 194},           {true, 0, 260, 43 + 8, 42 + 152, 106},
        {true, 1, 260, 43 + 185, 42 + 39, 106}, {true, 2, 260, 43 + 105, 42 + 207, 106},
        {true, 3, 260, 43 + 16, 42 + 110, 106},
    };
    for (const Case& c : cases) {
        Atlas source = solid(512, 512, {0, 0, 0, 255});
        set_pixel(source, c.left_column, c.source_row, {255, 255, 255, 255});
        set_pixel(source, c.right_column, c.source_row, {255, 255, 255, 255});
        const Atlas wide = widen_512_to_684(source, c.title);
        const std::uint32_t period = c.title ? 144 : 96;
        for (std::uint32_t q = 0; q < 4; ++q) {
            const std::uint32_t y = q * period + 50;
            const std::uint8_t v = c.title && q != c.q ? 0 : c.shown;
            const std::string where = "title " + std::to_string(c.title) + " q " + std::to_string(c.q) +
                                      " row " + std::to_string(y);
            EXPECT_EQ(pixel(wide, 43, y), (Rgba{v, v, v, 255})) << where;
            EXPECT_EQ(pixel(wide, 640, y), (Rgba{v, v, v, 255})) << where;
            for (const std::uint32_t column : {42u, 44u, 639u, 641u}) {
                EXPECT_EQ(pixel(wide, column, y), (Rgba{0, 0, 0, 255})) << where << " column " << column;
            }
        }
        EXPECT_EQ(pixel(wide, 43, 51), (Rgba{0, 0, 0, 255}));
    }
}

// The widening worked out one band pixel at a time, straight from its
// formula, in single precision and in the formula's order of operations.
Atlas widen_by_formula(const Atlas& source, bool title) {
    const int height = static_cast<int>(source.height);
    Atlas out{684, source.height, std::vector<std::uint8_t>(std::size_t{684} * source.height * 4, 0)};
    const auto at = [&](int row, int column, int c) {
        return static_cast<float>(source.pixels[(std::size_t(row) * 512 + std::size_t(column)) * 4 + c]);
    };
    const auto ease = [](float t) { return t * t * (3.0f - 2.0f * t); };
    const auto ease_clamped = [&](float t) { return ease(std::clamp(t, 0.0f, 1.0f)); };
    const int period = title ? 144 : 96;
    const float k = title ? 0.52f : 0.95f;
    const std::array<int, 4> left_shift{8, 185, 105, 16};
    const std::array<int, 4> right_shift{152, 39, 207, 110};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 512; ++x) {
            for (int c = 0; c < 4; ++c) {
                out.pixels[(std::size_t(y) * 684 + std::size_t(x) + 86) * 4 + c] =
                    source.pixels[(std::size_t(y) * 512 + std::size_t(x)) * 4 + c];
            }
        }
        const int q = y / period;
        const int r = y % period;
        for (const bool right : {false, true}) {
            const auto sample = [&](int i, int q_of, int r_of, int c) {
                int column = right ? i : 85 - i;
                if (title) {
                    column += (right ? right_shift : left_shift)[std::size_t(q_of % 4)];
                } else if (right) {
                    column += 426;
                }
                return at(r_of + (title ? 210 : 0), column, c);
            };
            for (int c = 0; c < 3; ++c) {
                float sum = 0.0f;
                for (int row = y - 24; row <= y + 24; ++row) {
                    for (int e = 0; e < 5; ++e)
                        sum += at(std::clamp(row, 0, height - 1), (right ? 507 : 0) + e, c);
                }
                const float mean = sum / 245.0f;
                std::array<float, 86> v{};
                float v_sum = 0.0f;
                for (int i = 0; i < 86; ++i) {
                    const float p = sample(i, q, r, c);
                    v[std::size_t(i)] = p;
                    if (q != 0 && r < 36) {
                        const float t = static_cast<float>(r) / 36.0f;
                        v[std::size_t(i)] = (sample(i, q - 1, r + period, c) - p) * (1.0f - ease(t)) + p;
                    }
                    v_sum += v[std::size_t(i)];
                }
                const float v_mean = v_sum / 86.0f;
                const float edge = at(y, right ? 511 : 0, c);
                for (int i = 0; i < 86; ++i) {
                    const float fi = static_cast<float>(i);
                    const float value = (mean + (1.0f - ease_clamped(fi / 3.0f)) * (edge - mean) +
                                         ease_clamped(fi * 0.25f) * k * (v[std::size_t(i)] - v_mean)) *
                                            (1.0f - 0.38f * ease_clamped((fi + 1.0f) / 86.0f)) +
                                        0.5f;
                    const int column = right ? 598 + i : 85 - i;
                    out.pixels[(std::size_t(y) * 684 + std::size_t(column)) * 4 + c] =
                        static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
                }
            }
            for (int i = 0; i < 86; ++i) {
                const int column = right ? 598 + i : 85 - i;
                out.pixels[(std::size_t(y) * 684 + std::size_t(column)) * 4 + 3] = 255;
            }
        }
    }
    return out;
}

// Every byte of a widened picture, on pictures whose border strips, edges and
// rows all differ: white noise, which drives many band values past 0 and 255,
// and soft gradients with a little noise, which keep most of them inside.
// Heights cover the shortest picture, several title periods (the strip
// offsets wrap past q = 3) and an odd height whose last rows clamp the edge
// mean's window.
TEST(Widen, MatchesTheFormulaOnVariedPictures) {
    const auto noise_picture = [](std::uint32_t height, std::uint32_t seed) {
        std::mt19937 random(seed);
        Atlas atlas{512, height, std::vector<std::uint8_t>(std::size_t{512} * height * 4)};
        for (std::uint8_t& byte : atlas.pixels) byte = static_cast<std::uint8_t>(random());
        return atlas;
    };
    const auto gradient_picture = [](std::uint32_t height, std::uint32_t seed) {
        std::mt19937 random(seed);
        Atlas atlas{512, height, std::vector<std::uint8_t>(std::size_t{512} * height * 4)};
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < 512; ++x) {
                const std::uint32_t noise = random() % 24;
                set_pixel(atlas, x, y,
                          {std::uint8_t((x / 3 + y / 5 + noise) % 256),
                           std::uint8_t((300 + y - x / 4 + noise) % 256),
                           std::uint8_t(((x ^ y) / 8 + noise) % 256), std::uint8_t(random())});
            }
        }
        return atlas;
    };
    struct Case {
        bool title;
        std::uint32_t height;
        bool noise;
    };
    for (const Case& c : {Case{false, 448, true}, Case{true, 448, true}, Case{false, 613, false},
                          Case{true, 901, false}, Case{true, 613, true}}) {
        const Atlas source =
            c.noise ? noise_picture(c.height, c.height) : gradient_picture(c.height, c.height);
        const Atlas wide = widen_512_to_684(source, c.title);
        const Atlas expected = widen_by_formula(source, c.title);
        ASSERT_EQ(wide.width, expected.width);
        ASSERT_EQ(wide.height, expected.height);
        std::size_t differing = 0;
        std::size_t first = wide.pixels.size();
        for (std::size_t i = 0; i < wide.pixels.size(); ++i) {
            if (wide.pixels[i] == expected.pixels[i]) continue;
            if (differing++ == 0) first = i;
        }
        EXPECT_EQ(differing, 0u) << "title " << c.title << ", height " << c.height << ", noise " << c.noise
                                 << ": first difference at column " << first / 4 % 684 << ", row "
                                 << first / 4 / 684 << ", channel " << first % 4;
    }
}

// The same widening pinned by a digest of its bytes, so that the picture
// players see cannot drift even together with the formula's worked form.
TEST(Widen, PicturePinnedByDigest) {
    std::mt19937 random(684);
    Atlas source{512, 613, std::vector<std::uint8_t>(std::size_t{512} * 613 * 4)};
    for (std::uint8_t& byte : source.pixels) byte = static_cast<std::uint8_t>(random());
    for (const auto& [title, digest] :
         {std::pair{false, 0x2d1e96ced1433e5full}, {true, 0xf118b6e87bbd82a9ull}}) {
        std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
        for (const std::uint8_t byte : widen_512_to_684(source, title).pixels) {
            hash = (hash ^ byte) * 1099511628211ull;
        }
        EXPECT_EQ(hash, digest) << std::hex << "title " << title << ": digest 0x" << hash;
    }
}

}  // namespace
