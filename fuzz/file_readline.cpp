// Reads arbitrary bytes line by line and as NUL-terminated strings, and
// runs the character-indexed String operations over each line.
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "kesh/File.h"

// Each line read is cut at its first equals sign, then by words, case and path, with results fed
// back into the same strings so that later calls meet odd input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file = FuzzWriteFile(data, size, "-lines.txt");
  File f;
  File_Ctor(&f);
  String s, t, eq;
  String_Ctor(&s);
  String_Ctor(&t);
  String_Ctor(&eq);
  String_SetChars(&eq, "=");
  if (File_OpenChars(&f, file.c_str(), 0)) {
    while (File_GetPosition(&f) < File_GetLength(&f)) {
      int64_t before = File_GetPosition(&f);
      File_ReadLine(&f, &s);
      // A read that doesn't advance would otherwise loop forever.
      if (File_GetPosition(&f) == before) break;
      int at = String_InStr(&s, &eq);
      Left(&t, &s, at);
      MidFrom(&t, &s, at + 1);
      Trim(&t, &t);
      String_InStrRev(&s, &eq);
      // The count sets the indices: 5 words give 4 and 2, none gives -1 and 0.
      int n = String_GetWordNum(&s);
      Right(&t, &s, n / 2);
      String_GetWord(&s, &t, n - 1);
      String_SetWord(&s, n / 2, &t);
      UpperCase(&t, &s);
      DirFromFilePath(&t, &s);
      BaseFromFilePath(&t, &s);
      CDoubleStr(&s);
    }
    // Rewinds, since the line loop has consumed the file.
    File_SetPosition(&f, 0);
    while (File_GetPosition(&f) < File_GetLength(&f)) File_Read_String(&f, &s);
  }
  File_Dtor(&f);
  String_Dtor(&s);
  String_Dtor(&t);
  String_Dtor(&eq);
  return 0;
}
