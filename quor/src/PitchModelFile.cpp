/*
 * Overlays settings from a JSON file onto a model the caller has already set up. One group is
 * chosen by matching wildcards against the unit's name, then applied after the groups it inherits
 * from, so whatever the chain leaves out keeps the caller's value. The groups point into the
 * parsed tree, which must stay alive until they have been applied.
 */
#include "quor/PitchModelFile.h"

#include <cjson/cJSON.h>
#include <fnmatch.h>

#include <cstring>
#include <string>
#include <vector>

#include "JsonFile.h"

namespace {

struct Group {
  const cJSON* item;
  const char* wildcard;
};

struct FloatField {
  const char* key;
  float Mivo_PitchModel::*field;
};

constexpr FloatField kDecayFields[] = {
    {"LDecay_F0", &Mivo_PitchModel::LDecay_F0},
    {"LDecay_Sensitivity", &Mivo_PitchModel::LDecay_Sensitivity},
    {"LDecay_Center", &Mivo_PitchModel::LDecay_Center},
    {"LDecay_Bound", &Mivo_PitchModel::LDecay_Bound},
    {"HDecay_F0", &Mivo_PitchModel::HDecay_F0},
    {"HDecay_Sensitivity", &Mivo_PitchModel::HDecay_Sensitivity},
    {"HDecay_Center", &Mivo_PitchModel::HDecay_Center},
    {"HDecay_Bound", &Mivo_PitchModel::HDecay_Bound},
};

struct CurveField {
  const char* key;
  PMatch_Float_Float Mivo_PitchModel::*curve;
};

constexpr CurveField kCurveFields[] = {
    {"HmncCurve", &Mivo_PitchModel::HmncCurve},
    {"NoizCurve", &Mivo_PitchModel::NoizCurve},
    {"PhseCurve", &Mivo_PitchModel::PhseCurve},
};

// The groups with a string "Wildcard", in file order.
std::vector<Group> ReadGroups(const cJSON* root) {
  std::vector<Group> groups;
  const cJSON* entries = cJSON_GetObjectItem(root, "Entries");
  if (!cJSON_IsArray(entries)) return groups;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, entries) {
    const cJSON* wildcard = cJSON_GetObjectItem(item, "Wildcard");
    // Skipped items take no slot, so a group's index counts the kept groups, not the array's
    // items.
    if (cJSON_IsObject(item) && cJSON_IsString(wildcard) && wildcard->valuestring)
      groups.push_back({item, wildcard->valuestring});
  }
  return groups;
}

// Ancestors are applied first so that a group's own values win: if the parent sets LDecay_F0 to 2
// and HDecay_F0 to 3, and the child sets LDecay_F0 to 5, the model ends with 5 and 3.
void Apply(Mivo_PitchModel* model, const std::vector<Group>& groups, size_t index,
           std::vector<bool>& visited) {
  if (visited[index]) return;  // an inheritance cycle ends where a group recurs
  visited[index] = true;
  const cJSON* g = groups[index].item;

  const cJSON* inherit = cJSON_GetObjectItem(g, "Inherit");
  if (cJSON_IsString(inherit) && inherit->valuestring && std::strcmp(inherit->valuestring, "none") != 0) {
    for (size_t k = 0; k < groups.size(); k++) {
      // "Inherit" is compared with the wildcard's text, not matched as a pattern, and the first
      // equal group is taken. A name found nowhere inherits nothing.
      if (std::strcmp(groups[k].wildcard, inherit->valuestring) == 0) {
        Apply(model, groups, k, visited);
        break;
      }
    }
  }

  for (const FloatField& f : kDecayFields) {
    const cJSON* v = cJSON_GetObjectItem(g, f.key);
    if (cJSON_IsNumber(v)) model->*f.field = static_cast<float>(v->valuedouble);
  }
  for (const CurveField& c : kCurveFields) {
    const cJSON* v = cJSON_GetObjectItem(g, c.key);
    if (!cJSON_IsArray(v)) continue;
    // Curves are read in table order, so those before an odd one are already stored, and the odd
    // one keeps its inherited points.
    const int n = cJSON_GetArraySize(v);
    if (n % 2 != 0) return;  // an odd curve ends this group's settings
    PMatch_Float_Float* curve = &(model->*c.curve);
    // A curve replaces the inherited one whole; an empty array leaves it without points.
    PMatch_Float_Float_Clear(curve);
    const cJSON* x = v->child;
    // Takes the flat list two at a time: [0, 1, 100, 0.5] adds (0, 1) and (100, 0.5).
    while (x && x->next) {
      const cJSON* y = x->next;
      PMatch_Float_Float_AddPair(curve, static_cast<float>(x->valuedouble), static_cast<float>(y->valuedouble));
      x = y->next;
    }
  }
}

}  // namespace

// Returns 0 when the file cannot be opened, -1 when it holds no JSON object, else 1, even if no
// group matches.
int Quor_LoadPitchModelFile(Mivo_PitchModel* model, const String* name, const String* path) {
  cJSON* root = nullptr;
  if (!quor::ReadJsonFile(path, &root)) return 0;
  if (!root || !cJSON_IsObject(root)) {
    cJSON_Delete(root);
    return -1;
  }

  String unit;
  String_Ctor(&unit);
  String_Copy(&unit, name);
  const char* unit_name = String_GetChars(&unit);
  const std::vector<Group> groups = ReadGroups(root);
  long chosen = -1;
  // No break, so the last match wins: with "*" before "ka*", "kana" takes the second and "so" the
  // first.
  for (size_t k = 0; k < groups.size(); k++)
    if (fnmatch(groups[k].wildcard, unit_name, 0) == 0) chosen = static_cast<long>(k);
  if (chosen >= 0) {
    std::vector<bool> visited(groups.size(), false);
    Apply(model, groups, static_cast<size_t>(chosen), visited);
  }
  String_Dtor(&unit);
  cJSON_Delete(root);
  return 1;
}

// Drops the result; on either failure the model stays as it was.
void Quor_LoadPitchModel(Mivo_PitchModel* model, const String* name, const String* path) {
  Quor_LoadPitchModelFile(model, name, path);
}
