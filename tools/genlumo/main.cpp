// genlumo: writes Lumo.json in the current directory with one zeroed entry
// per word of a word table.

#include <cstdio>

#include "kesh/File.h"
#include "kesh/String.h"
#include "quor/Lumo.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("Missing argument 'recfile'.\n", stderr);
    std::fputs("Usage: genlumo recfile\n", stderr);
    return 1;
  }
  if (argc > 2) std::fprintf(stderr, "Warning: redundant argument '%s'.\n", argv[2]);

  File table;
  File_Ctor(&table);
  if (!File_OpenChars(&table, argv[1], 0)) {
    std::fprintf(stderr, "Cannot load word table '%s'.\n", argv[1]);
    return 1;
  }

  Quor_Lumo lumo;
  Quor_Lumo_Ctor(&lumo);
  Quor_Lumo_Entry entry;
  Quor_Lumo_Entry_Ctor(&entry);
  String word;
  String_Ctor(&word);
  // Read to the very end so a one-letter last word without a newline is kept;
  // blanks at the end of the table read as an empty word, which is no unit.
  while (File_GetPosition(&table) < File_GetLength(&table)) {
    long long before = File_GetPosition(&table);
    File_ReadWord(&table, &word);
    if (File_GetPosition(&table) == before) break;  // the file shrank since it was opened
    if (String_GetLength(&word) == 0) continue;
    String_Copy(&entry.Name, &word);
    Quor_Lumo_SetEntry(&lumo, &entry);  // a repeated name replaces the earlier one in its place
  }
  File_Dtor(&table);

  String out;
  String_Ctor(&out);
  String_SetChars(&out, "Lumo.json");
  int written = Quor_Lumo_Write(&lumo, &out);
  String_Dtor(&out);
  String_Dtor(&word);
  Quor_Lumo_Entry_Dtor(&entry);
  Quor_Lumo_Dtor(&lumo);
  if (!written) {
    std::fputs("Cannot write to 'Lumo.json'.\n", stderr);
    return 1;
  }
  return 0;
}
