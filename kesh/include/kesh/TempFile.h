#pragma once
// Replacing a file atomically: the new content goes to a temporary file beside
// the target, which is then renamed over it, so a failed or interrupted write
// never leaves a half-written file (the old one stays until the rename).

#include <string>

#include "kesh/Compiler.h"

namespace kesh {

// Creates an empty, unique file "<target>.tmp-XXXXXX" with the target's
// permissions when the target exists (else the usual ones for a new file) and
// returns its path; empty when it cannot be created.
KESH_API std::string CreateTempBeside(const std::string& target);

// Flushes `temp` to disk and renames it over `target`; on failure removes
// `temp`. True on success.
KESH_API bool ReplaceWithTemp(const std::string& temp, const std::string& target);

}  // namespace kesh
