#include "field/cinema/scene.hpp"

namespace field::detail {

bool is_prop(std::uint32_t) {
    return false;
}

void scene_prop(Cinema&, SceneBuild&, ByteSpan, std::uint64_t) {}

}  // namespace field::detail
