#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace test_support {

// A fixture base whose suite writes the test disc once, into a folder of its
// own, and removes it after the suite's last test: writing the disc takes far
// longer than most tests that read it. `Write` writes the disc (the test disc
// or a variant of it).
template <typename Base = ::testing::Test, void (*Write)(const std::filesystem::path&) = &write_test_disc>
class OnTestDisc : public Base {
  protected:
    static void SetUpTestSuite() {
        disc_ = std::make_unique<TempDir>();
        Write(disc_->path());
    }
    static void TearDownTestSuite() { disc_.reset(); }

    static const std::filesystem::path& disc_folder() { return disc_->path(); }
    static std::filesystem::path disc_archive() { return disc_->path() / "AFSLIST0.AFS"; }

  private:
    static inline std::unique_ptr<TempDir> disc_;
};

}  // namespace test_support
