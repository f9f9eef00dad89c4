#include <gtest/gtest.h>

#include "platform/sdl_handles.hpp"
#include "render/field_overlay.hpp"
#include "support/sdl_target.hpp"

namespace {

using test_support::Rgb;

// Eye at the origin looking along -z; focal 307.2 makes the canvas scale
// 384 / depth. The triangle lies on the plane y = 1 (a = c = 0, b = 1,
// d = -1) with corners (0, -4), (1, -4), (0, -8): on the canvas (426.67,
// 144), (522.67, 144) and (426.67, 192).
FieldCamera overlay_camera() {
    return FieldCamera{{0, 0, 0}, 0, 0, 307.2f, 1, 100};
}

field::WalkTriangle floor_triangle() {
    field::WalkTriangle t;
    t.x0 = 0, t.z0 = -4, t.x1 = 1, t.z1 = -4, t.x2 = 0, t.z2 = -8;
    t.a = 0, t.b = 1, t.c = 0, t.d = -1;
    return t;
}

TEST(FieldOverlay, OutlinePointsAreTheProjectedCornersClosed) {
    const auto points = triangle_outline_points(overlay_camera(), floor_triangle());
    ASSERT_TRUE(points.has_value());
    const float expected[4][2] = {{426.66666f, 144}, {522.66666f, 144}, {426.66666f, 192}, {426.66666f, 144}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR((*points)[i].x, expected[i][0], 1e-3f) << i;
        EXPECT_NEAR((*points)[i].y, expected[i][1], 1e-3f) << i;
    }
    // Trigger triangles take the same corners and plane.
    field::TriggerTriangle trigger;
    trigger.x0 = 0, trigger.z0 = -4, trigger.x1 = 1, trigger.z1 = -4, trigger.x2 = 0, trigger.z2 = -8;
    trigger.a = 0, trigger.b = 1, trigger.c = 0, trigger.d = -1;
    EXPECT_EQ(triangle_outline_points(overlay_camera(), trigger)->at(1).x, points->at(1).x);
}

TEST(FieldOverlay, DrawsTheOutlineOnlyWhenEveryCornerIsInRange) {
    struct Case {
        const char* what;
        float near, far;
        bool drawn;
    };
    for (const Case& c : {Case{"in range", 1, 100, true}, Case{"corner nearer than near", 5, 100, false},
                          Case{"corner beyond far", 1, 6, false}}) {
        FieldCamera camera = overlay_camera();
        camera.near = c.near;
        camera.far = c.far;
        EXPECT_EQ(triangle_outline_points(camera, floor_triangle()).has_value(), c.drawn) << c.what;
        auto target = test_support::make_software_target(854, 480);
        draw_triangle_outline(target.renderer.get(), camera, floor_triangle(), 40, 235, 165);
        SDL_RenderPresent(target.renderer.get());
        const Rgb line = c.drawn ? Rgb{40, 235, 165} : Rgb{0, 0, 0};
        EXPECT_EQ(test_support::rgb_at(target.surface.get(), 470, 144), line) << c.what;  // top edge
        EXPECT_EQ(test_support::rgb_at(target.surface.get(), 426, 170), line) << c.what;  // left edge
        EXPECT_EQ(test_support::rgb_at(target.surface.get(), 450, 160), (Rgb{0, 0, 0})) << c.what;
    }
}

TEST(FieldOverlay, BackgroundStripSpansACanvasWidePictureAroundItsCentre) {
    auto target = test_support::make_software_target(854, 480);
    SDL_Renderer* renderer = target.renderer.get();
    // Left half red, right half green.
    platform::TexturePtr texture(
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 64, 64));
    ASSERT_TRUE(texture);
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 64 * 64; ++i) {
        const bool left = i % 64 < 32;
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(left ? 255 : 0),
                                     static_cast<std::uint8_t>(left ? 0 : 255), 0, 255});
    }
    ASSERT_EQ(SDL_UpdateTexture(texture.get(), nullptr, pixels.data(), 64 * 4), 0);

    // A panel 400 wide on the left, the picture centred on the canvas: all of
    // it shows the left half of the picture.
    draw_background_strip(renderer, texture.get(), 0, 400, 400, 0, 426.66666f);
    SDL_RenderPresent(renderer);
    EXPECT_EQ(test_support::rgb_at(target.surface.get(), 50, 10), (Rgb{255, 0, 0}));
    EXPECT_EQ(test_support::rgb_at(target.surface.get(), 390, 470), (Rgb{255, 0, 0}));
    EXPECT_EQ(test_support::rgb_at(target.surface.get(), 420, 240), (Rgb{0, 0, 0}));

    // The picture centred on x = 200: the panel from 300 to 600 shows its
    // right half.
    draw_background_strip(renderer, texture.get(), 300, 600, 600, 300, 200);
    SDL_RenderPresent(renderer);
    EXPECT_EQ(test_support::rgb_at(target.surface.get(), 350, 240), (Rgb{0, 255, 0}));
    EXPECT_EQ(test_support::rgb_at(target.surface.get(), 590, 240), (Rgb{0, 255, 0}));
    EXPECT_EQ(test_support::rgb_at(target.surface.get(), 610, 240), (Rgb{0, 0, 0}));
}

}  // namespace
