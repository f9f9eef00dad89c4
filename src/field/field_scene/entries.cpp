#include "field/field_scene/entries.hpp"

#include <limits>

#include "data/archive.hpp"

namespace field::detail {

const std::vector<std::uint8_t>& entry_bytes(EntryReader& reader, std::int64_t index) {
    auto found = reader.kept.find(index);
    if (found == reader.kept.end()) {
        // An entry number beyond what the archive can address is passed on as
        // a negative one, which the asset reader rejects like any entry
        // outside its directory.
        const std::int32_t asked = index < 0 || index > std::numeric_limits<std::int32_t>::max()
                                       ? -1
                                       : static_cast<std::int32_t>(index);
        found = reader.kept.emplace(index, read_asset(reader.archive, reader.mods, asked).bytes).first;
    }
    return found->second;
}

}  // namespace field::detail
