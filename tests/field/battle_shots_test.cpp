/*
 * Tests reading one battle camera shot with test_camera from a camera module and an archive of
 * animation clips. The fixture writes an archive holding clips 800, 801 and 729. Each test builds
 * a module from ShotRecord values and asks for one shot index. A valid shot comes back with its
 * clip, pose, clip planes, focal length and duration, and each malformed shot or index is expected
 * to raise a room-data error.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "field/field_scene.hpp"
#include "field_errors.hpp"
#include "support/afs_writer.hpp"
#include "support/anim_writer.hpp"
#include "support/dev_disc_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

using field_test::raises_room_data;
using test_support::ShotRecord;

class TestCamera : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::AfsWriter afs;
        afs.sd0_entry(800, test_support::animation_chunk(test_support::simple_tracks(1), 2))
            .sd0_entry(801, test_support::animation_chunk(test_support::simple_tracks(2), 2))
            .sd0_entry(729, test_support::animation_chunk(test_support::simple_tracks(1), 2));
        afs.write(archive());
    }
    std::filesystem::path archive() const { return dir_ / "AFSLIST0.AFS"; }

    // Fixes position, rotation and clip planes so that a test varies only the clip, field of view
    // and duration. The negative near value is returned as read.
    static ShotRecord shot(std::uint32_t index, std::uint16_t clip, float fov, std::int32_t duration = 45) {
        ShotRecord s;
        s.index = index;
        s.present = clip;
        s.frames = duration;
        s.position = {1, -2, 3};
        s.rotation = {0.5f, -0.5f, 0.25f, std::nanf("")};  // copied unchecked
        s.fov = fov;
        s.near = -5;
        s.far = 3000;
        return s;
    }

    test_support::TempDir dir_;
};

TEST_F(TestCamera, ReadsAShotAndItsClip) {
    const std::vector<std::uint8_t> module =
        test_support::camera_module({shot(0, 800, 90), shot(359, 800, 60)}).bytes();
    const field::BattleShot first = field::test_camera(archive(), module, 0);
    EXPECT_EQ(first.clip.tracks.size(), 1u);
    EXPECT_EQ(first.clip.duration, 2.0f);
    EXPECT_EQ(first.position, (std::array<float, 3>{1, -2, 3}));
    EXPECT_EQ(first.rotation[2], 0.25f);
    EXPECT_TRUE(std::isnan(first.rotation[3]));
    // Both focal lengths fit 256 / tan(fov / 2): tan 45 degrees is 1, giving 256, and tan 30
    // degrees is about 0.57735, giving about 443.405 for shot 359.
    EXPECT_NEAR(first.focal, 256.0f, 1e-3f);
    EXPECT_EQ(first.near, -5.0f);
    EXPECT_EQ(first.far, 3000.0f);
    EXPECT_EQ(first.duration, 45.0f);
    EXPECT_NEAR(field::test_camera(archive(), module, 359).focal, 443.405f, 1e-3f);
}

TEST_F(TestCamera, Rejections) {
    const std::vector<std::uint8_t> module =
        test_support::camera_module({shot(0, 729, 90), shot(1, 801, 90), shot(2, 800, 90, 0),
                                     shot(3, 800, 180), shot(4, 800, 1e7f), shot(5, 982, 90)})
            .bytes();
    // Shot 0 points at clip 729, 1 at the two-track clip 801, 2 has a zero duration, 3 and 4 have
    // fields of view of 180 and 1e7, and 5 names clip 982, which the archive lacks. Index 360 is
    // one above the highest index read in the first test.
    for (std::uint32_t s : {0u, 1u, 2u, 3u, 4u, 5u, 360u}) {
        EXPECT_TRUE(raises_room_data([&] { field::test_camera(archive(), module, s); }, "")) << s;
    }
}

TEST_F(TestCamera, FocalLengthMustBeFiniteAndPositive) {
    struct Case {
        float fov;
        bool accepted;
    };
    // 1e-30 still gives a finite focal length (about 2.9e34); 1e-38 overflows to infinity.
    const Case cases[] = {{0.0f, false},   {-0.0f, false}, {1e-38f, false}, {180.0f, false},
                          {-90.0f, false}, {1e-30f, true}, {0.01f, true},   {179.0f, true}};
    for (const Case& k : cases) {
        const std::vector<std::uint8_t> module = test_support::camera_module({shot(0, 800, k.fov)}).bytes();
        if (k.accepted) {
            const field::BattleShot s = field::test_camera(archive(), module, 0);
            EXPECT_TRUE(std::isfinite(s.focal) && s.focal > 0) << k.fov;
        } else {
            EXPECT_TRUE(raises_room_data([&] { field::test_camera(archive(), module, 0); }, "")) << k.fov;
        }
    }
}

}  // namespace
