#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "settings/launcher_settings.hpp"

// Any file content gives a record that keeps the reader's invariants.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    LauncherSettings s = parse_launcher_settings(in);
    bool seen[512] = {};
    for (std::int32_t key : s.key_bindings) {
        if (key < 1 || key > 511 || seen[key]) std::abort();
        seen[key] = true;
    }
    for (const auto& pack : s.enabled_packs) {
        if (pack.empty() || pack != pack.filename() || pack == "." || pack == "..") std::abort();
    }
    return 0;
}
