#include "FlagManifest.h"

#include <yaml-cpp/yaml.h>

#include "QuorManifest.h"  // kQuorManifest: the manifest's text, built in

namespace sing {

const std::map<std::string, char>& FlagExpressions() {
  static const std::map<std::string, char> flags = [] {
    std::map<std::string, char> out;
    try {
      const YAML::Node expressions = YAML::Load(kQuorManifest)["expressions"];
      for (const auto& item : expressions) {
        const YAML::Node e = item.second;
        if (!e["is_flag"] || !e["is_flag"].as<bool>() || !e["flag"] || !e["abbr"]) continue;
        const std::string flag = e["flag"].as<std::string>();
        if (flag.size() == 1) out[e["abbr"].as<std::string>()] = flag[0];
      }
    } catch (const std::exception&) {
      out.clear();  // the built-in manifest is checked by the tests
    }
    return out;
  }();
  return flags;
}

}  // namespace sing
