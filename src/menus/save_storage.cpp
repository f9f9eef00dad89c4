/*
 * Maps memory-card slots onto files that sit beside one base checkpoint path, and reads and writes
 * checkpoints there. A SaveStorage holds one of three paths: the per-user path from SDL, an empty
 * path when SDL gives no folder, or, for tests, a checkpoint in a fresh temporary folder. With an
 * empty path every read and write fails. A test storage's destructor deletes all 32 slot files and
 * then the folder. Card 0 file 0 is the base file itself; every other slot is a cardN-fileM.sav
 * next to it.
 */
#include <SDL.h>
#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <system_error>

#include "menus/save_files.hpp"
#include "platform/file_names.hpp"
#include "platform/replace_file.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t cards = 2;
constexpr std::int32_t files_per_card = 16;

fs::path slot_file(const fs::path& storage_path, std::int32_t card, std::int32_t file) {
    if (card == 0 && file == 0) return storage_path;
    // Numbers are 1-based, so card 1 file 2 becomes "card2-file3.sav".
    return storage_path.parent_path() / fmt::format("card{}-file{}.sav", card + 1, file + 1);
}

// Empty when SDL cannot give the folder: the game then runs without saves.
fs::path per_user_checkpoint() {
    char* folder = SDL_GetPrefPath("Ostrane", "OstranePC");
    if (folder == nullptr) return {};
    try {
        return platform::take_sdl_path(folder) / "checkpoint.sav";
    } catch (const std::exception&) {
        return {};
    }
}

fs::path fresh_test_folder(const std::function<std::uint32_t()>& draw) {
    std::error_code ec;
    const fs::path temporary = fs::temp_directory_path(ec);
    if (ec) throw fs::filesystem_error("temp_directory_path", ec);
    // The suffix comes from the supplied draw, which by default is std::random_device.
    const fs::path folder = temporary / fmt::format("Ostrane-test-{}", draw());
    // Never share a folder with another run: its files would be ours to delete.
    if (fs::exists(fs::symlink_status(folder, ec))) throw std::runtime_error("Cannot isolate save test");
    const bool created = fs::create_directory(folder, ec);
    if (ec) throw fs::filesystem_error("create_directory", folder, ec);
    // false means the folder appeared between the check and the create.
    if (!created) throw std::runtime_error("Cannot isolate save test");
    return folder;
}

std::uint32_t random_device_draw() {
    return std::random_device{}();
}

}  // namespace

SaveStorage::SaveStorage(bool is_test) : SaveStorage(is_test, random_device_draw) {}

SaveStorage::SaveStorage(bool is_test, const std::function<std::uint32_t()>& draw) : test(is_test) {
    path = test ? fresh_test_folder(draw) / "checkpoint.sav" : per_user_checkpoint();
}

SaveStorage::SaveStorage(fs::path slot) : path(std::move(slot)) {}

SaveStorage::SaveStorage(SaveStorage&& other) noexcept : path(std::move(other.path)), test(other.test) {
    // Cleared so that only the new owner deletes the test files.
    other.test = false;
}

SaveStorage::~SaveStorage() {
    if (!test) return;
    std::error_code ec;
    for (std::int32_t card = 0; card < cards; ++card) {
        for (std::int32_t file = 0; file < files_per_card; ++file)
            fs::remove(slot_file(path, card, file), ec);
    }
    fs::remove(path.parent_path(), ec);  // only when empty
}

SaveStorage slot_path(const SaveStorage& storage, std::int32_t card, std::int32_t file) {
    if (card < 0 || card >= cards || file < 0 || file >= files_per_card) {
        throw std::out_of_range("Memory card entry");
    }
    // An empty base stays empty for every slot, so each slot fails the same way the base does.
    if (storage.path.empty()) return SaveStorage(fs::path{});
    return SaveStorage(slot_file(storage.path, card, file));
}

bool write_checkpoint(const SaveStorage& storage, const ResumeRecord& record) {
    return write_checkpoint(storage, record, platform::posix_file_calls());
}

bool write_checkpoint(const SaveStorage& storage, const ResumeRecord& record,
                      const platform::FileReplaceCalls& calls) {
    // Any exception from encoding or replacing becomes false, so callers only ever see a bool.
    try {
        if (storage.path.empty()) return false;
        const std::optional<std::vector<std::uint8_t>> bytes = checkpoint_bytes(record);
        return bytes && platform::replace_file(storage.path, *bytes, calls);
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<ResumeRecord> read_checkpoint(const SaveStorage& storage, std::string& message) {
    // The message is reset before each stage, so a failure leaves the text of the stage that
    // failed.
    message = "Cannot access checkpoint.";
    if (storage.path.empty()) return std::nullopt;
    std::error_code ec;
    const fs::file_status status = fs::status(storage.path, ec);
    if (status.type() == fs::file_type::not_found) {
        message = "No checkpoint yet. Press F5 in Khoros 01 to save.";
        return std::nullopt;
    }
    // Any status error other than not_found.
    if (ec) return std::nullopt;
    std::ifstream in = platform::open_regular_file(storage.path, std::ios::binary);
    if (!in) return std::nullopt;
    message = "Damaged or incompatible checkpoint.";
    // One byte past the largest file tells an overlong file apart without
    // reading the rest of it.
    std::vector<std::uint8_t> bytes(max_checkpoint_size + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return std::nullopt;
    // The buffer shrinks to the bytes actually read; an overlong file gives max_checkpoint_size +
    // 1.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return parse_checkpoint(bytes, message);
}
