/*
 * Raises the standard-library exceptions for the declared helpers: out_of_range with a fixed text
 * per kind of fault, or runtime_error carrying fail's message.
 */
#include "platform/errors.hpp"

namespace platform {

void throw_vector_subscript() {
    throw std::out_of_range("invalid vector subscript");
}

void throw_map_key() {
    throw std::out_of_range("invalid map<K, T> key");
}

void throw_array_subscript() {
    throw std::out_of_range("invalid array<T, N> subscript");
}

void fail(const char* message) {
    throw std::runtime_error(message);
}

}  // namespace platform
