#pragma once
// The JSON files of a voicebank (the Lumo file, the pitch model), read whole.

#include <cjson/cJSON.h>

#include <cstddef>

#include "kesh/File.h"
#include "kesh/Scoped.h"
#include "kesh/String.h"

namespace quor {

// False when the file at `path` cannot be opened; else true with *root the
// parsed document, null when the text is not JSON (the caller deletes it).
inline bool ReadJsonFile(const String* path, cJSON** root) {
  *root = nullptr;
  kesh::Scoped<File, File_Ctor, File_Dtor> f;
  if (!File_Open(f, path, 0)) return false;
  kesh::ScopedString text;
  File_ReadAll(f, text);
  *root = cJSON_ParseWithLength(String_GetChars(text), static_cast<size_t>(String_GetLength(text)));
  return true;
}

}  // namespace quor
