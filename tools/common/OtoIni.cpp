#include "OtoIni.h"

namespace zepa {

bool DecodeText(std::string_view, std::string* out) {
  out->clear();
  return false;
}

bool IsInsideFolder(std::string_view) { return false; }

bool ParseOtoIni(std::string_view, const std::string&, std::vector<OtoAlias>*, std::vector<std::string>*,
                 std::string* error) {
  *error = "not implemented";
  return false;
}

bool ReadVoicebankOto(const std::string&, std::vector<OtoAlias>*, std::vector<std::string>*, std::string* error) {
  *error = "not implemented";
  return false;
}

}  // namespace zepa
