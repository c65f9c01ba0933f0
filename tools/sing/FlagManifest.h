#pragma once
// The flag expressions the resampler declares in its manifest for editors.

#include <map>
#include <string>

namespace sing {

// Expression abbreviation ("bre") -> flag letter ('B').
const std::map<std::string, char>& FlagExpressions();

}  // namespace sing
