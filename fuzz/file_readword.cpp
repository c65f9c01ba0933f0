// Reads arbitrary bytes word by word, as the word-table readers do, and whole.
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "kesh/File.h"

// Reads words until the end or until one makes no progress, then reads the whole file, and finally
// takes fixed-size values from the start.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file = FuzzWriteFile(data, size, "-words.txt");
  File f;
  File_Ctor(&f);
  String s;
  String_Ctor(&s);
  if (File_OpenChars(&f, file.c_str(), 0)) {
    while (File_GetPosition(&f) < File_GetLength(&f)) {
      int64_t before = File_GetPosition(&f);
      File_ReadWord(&f, &s);
      String_GetChars(&s);
      if (File_GetPosition(&f) == before) break;
    }
    File_ReadAll(&f, &s);
    // Back to the start, so short inputs end inside one of these reads.
    File_SetPosition(&f, 0);
    char buf[16];
    File_Read_Chars(&f, buf, sizeof buf);
    File_Read_Int64(&f);
    File_Read_Double(&f);
  }
  File_Dtor(&f);
  String_Dtor(&s);
  return 0;
}
