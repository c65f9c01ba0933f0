#pragma once
// The Lumo unit configuration document: a JSON object whose "Entries" member
// holds one object per unit with its VOT, InvarLeft, InvarRight and Overlap.
// Keys and unit names are matched without regard to ASCII letter case.

#include "kesh/Compiler.h"
#include "kesh/String.h"

struct cJSON;

struct Quor_Lumo {
  cJSON* Root;  // owned; null after a failed load
};

struct Quor_Lumo_Entry {
  String Name;
  int VOT;
  int InvarLeft;
  int InvarRight;
  int Overlap;
};

QUOR_API void Quor_Lumo_Entry_Ctor(Quor_Lumo_Entry* entry);
QUOR_API void Quor_Lumo_Entry_Dtor(Quor_Lumo_Entry* entry);

// A root object holding an empty "Entries" object.
QUOR_API void Quor_Lumo_Ctor(Quor_Lumo* lumo);
// 1 when the file was read and parsed; 0 otherwise (then only Dtor may follow).
QUOR_API int Quor_Lumo_CtorLoad(Quor_Lumo* lumo, const String* path);
QUOR_API void Quor_Lumo_Dtor(Quor_Lumo* lumo);
// Replaces the file atomically with the formatted document and a newline.
// 1 when written, 0 when not (the old file, if any, is then untouched).
QUOR_API int Quor_Lumo_Write(const Quor_Lumo* lumo, const String* path);

QUOR_API int Quor_Lumo_GetEntryNum(const Quor_Lumo* lumo);
// 1 found, -1 no such unit, 0 no "Entries". Keys absent from the stored entry
// leave the record's fields as they were.
QUOR_API int Quor_Lumo_GetEntry(const Quor_Lumo* lumo, Quor_Lumo_Entry* entry, const String* name);
QUOR_API int Quor_Lumo_GetEntryByIndex(const Quor_Lumo* lumo, Quor_Lumo_Entry* entry, int index);
// Replaces the unit's member in place (renaming its key) or appends it. 1, or 0 without "Entries".
QUOR_API int Quor_Lumo_SetEntry(Quor_Lumo* lumo, const Quor_Lumo_Entry* entry);
