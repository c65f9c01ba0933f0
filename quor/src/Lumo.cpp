/*
 * Keeps a voicebank's entries in one cJSON tree, whose "Entries" object maps each name to an
 * object of integers. A tree starts empty or is loaded from a file; lookups copy values out into
 * the caller's entry, and setting one changes the tree alone until it is written out. Without a
 * usable "Entries" object, lookups and sets return 0.
 */
#include "quor/Lumo.h"

#include <cjson/cJSON.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "JsonFile.h"
#include "kesh/File.h"
#include "kesh/TempFile.h"

namespace {

const char* const kEntries = "Entries";

// Truncation toward zero; values beyond the int range (hand-edited files) clamp.
int ToInt(const cJSON* item) {
  if (!cJSON_IsNumber(item)) return 0;
  double v = item->valuedouble;
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// The result is borrowed from Root, so callers must not delete it.
cJSON* Entries(const Quor_Lumo* lumo) {
  if (!lumo->Root) return nullptr;
  cJSON* e = cJSON_GetObjectItem(lumo->Root, kEntries);
  return cJSON_IsObject(e) ? e : nullptr;
}

// The trip through c_str() cuts the name at its first NUL, where cJSON's own key strings end too.
std::string NameOf(const String* s) { return std::string(s->Data ? s->Data : "", String_GetLength(s)).c_str(); }

// An absent key leaves the caller's value as it was, while a present one that is not a number
// stores 0.
void ReadEntry(const cJSON* member, Quor_Lumo_Entry* entry) {
  String_SetChars(&entry->Name, member->string ? member->string : "");
  struct Field {
    const char* key;
    int* value;
  } const fields[] = {{"VOT", &entry->VOT},
                      {"InvarLeft", &entry->InvarLeft},
                      {"InvarRight", &entry->InvarRight},
                      {"Overlap", &entry->Overlap}};
  for (const Field& f : fields) {
    const cJSON* item = cJSON_GetObjectItem(member, f.key);
    if (item) *f.value = ToInt(item);
  }
}

}  // namespace

void Quor_Lumo_Entry_Ctor(Quor_Lumo_Entry* entry) {
  String_Ctor(&entry->Name);
  entry->VOT = 0;
  entry->InvarLeft = 0;
  entry->InvarRight = 0;
  entry->Overlap = 0;
}

void Quor_Lumo_Entry_Dtor(Quor_Lumo_Entry* entry) { String_Dtor(&entry->Name); }

void Quor_Lumo_Ctor(Quor_Lumo* lumo) {
  lumo->Root = cJSON_CreateObject();
  cJSON_AddItemToObject(lumo->Root, kEntries, cJSON_CreateObject());
}

// Both failures leave Root null, which the destructor and the other functions accept. JSON without
// "Entries" still loads with 1.
int Quor_Lumo_CtorLoad(Quor_Lumo* lumo, const String* path) {
  return quor::ReadJsonFile(path, &lumo->Root) && lumo->Root ? 1 : 0;
}

void Quor_Lumo_Dtor(Quor_Lumo* lumo) {
  cJSON_Delete(lumo->Root);
  lumo->Root = nullptr;
}

// The text goes to a temporary file beside the target, which then replaces it,
// so an interrupted or failed write never leaves a truncated file behind.
int Quor_Lumo_Write(const Quor_Lumo* lumo, const String* path) {
  if (!lumo->Root) return 0;
  std::string target = NameOf(path);
  if (target.empty()) return 0;
  char* text = cJSON_Print(lumo->Root);
  if (!text) return 0;
  const std::string tmp = kesh::CreateTempBeside(target);
  bool ok = !tmp.empty();
  if (ok) {
    FILE* out = std::fopen(tmp.c_str(), "wb");
    ok = out && std::fputs(text, out) >= 0 && std::fputc('\n', out) != EOF;
    // Buffered text may reach the disk only at fclose, so its result counts too. It stands first
    // in the test so the stream is closed even after a failed write.
    if (out) ok = std::fclose(out) == 0 && ok;
  }
  cJSON_free(text);
  if (!ok) {
    if (!tmp.empty()) std::remove(tmp.c_str());
    return 0;
  }
  if (!kesh::ReplaceWithTemp(tmp, target)) return 0;
  return 1;
}

int Quor_Lumo_GetEntryNum(const Quor_Lumo* lumo) {
  cJSON* e = Entries(lumo);
  return e ? cJSON_GetArraySize(e) : 0;
}

int Quor_Lumo_GetEntry(const Quor_Lumo* lumo, Quor_Lumo_Entry* entry, const String* name) {
  cJSON* e = Entries(lumo);
  if (!e) return 0;
  // cJSON_GetObjectItem ignores case, so "KA" also finds "ka".
  cJSON* member = cJSON_GetObjectItem(e, NameOf(name).c_str());
  if (!member) return -1;
  ReadEntry(member, entry);
  return 1;
}

int Quor_Lumo_GetEntryByIndex(const Quor_Lumo* lumo, Quor_Lumo_Entry* entry, int index) {
  cJSON* e = Entries(lumo);
  if (!e) return 0;
  // A negative index reads the first entry; one past the end gives -1.
  if (index < 0) index = 0;
  cJSON* member = cJSON_GetArrayItem(e, index);
  if (!member) return -1;
  ReadEntry(member, entry);
  return 1;
}

int Quor_Lumo_SetEntry(Quor_Lumo* lumo, const Quor_Lumo_Entry* entry) {
  cJSON* e = Entries(lumo);
  if (!e) return 0;
  // The new object holds just these four numbers, so replacing an entry drops whatever other keys
  // it had.
  cJSON* obj = cJSON_CreateObject();
  cJSON_AddItemToObject(obj, "VOT", cJSON_CreateNumber(entry->VOT));
  cJSON_AddItemToObject(obj, "InvarLeft", cJSON_CreateNumber(entry->InvarLeft));
  cJSON_AddItemToObject(obj, "InvarRight", cJSON_CreateNumber(entry->InvarRight));
  cJSON_AddItemToObject(obj, "Overlap", cJSON_CreateNumber(entry->Overlap));
  std::string name = NameOf(&entry->Name);
  if (cJSON_GetObjectItem(e, name.c_str()))
    cJSON_ReplaceItemInObject(e, name.c_str(), obj);  // keeps the place, takes this spelling
  else
    cJSON_AddItemToObject(e, name.c_str(), obj);
  return 1;
}
