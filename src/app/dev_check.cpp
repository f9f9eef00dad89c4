#include "app/dev_check.hpp"

// The catalogue check is not in this build yet; switch this over to
// validate_dev_selection(archive) once it is.
void check_developer_selection(const std::filesystem::path&) {}
