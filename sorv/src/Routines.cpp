#include "sorv/Routines.h"

#include "kesh/Compiler.h"

#define SORV_DEFINE_POINTER_(Ptr, Kesh, Op) decltype(&Kesh) Ptr = &Kesh;
SORV_ROUTINE_TABLE(SORV_DEFINE_POINTER_)
#undef SORV_DEFINE_POINTER_

int32_t Sorv_Arch = 0;

int Sorv_SetArch(int32_t arch) {
  Sorv_Arch = arch;
  // 1 and 2 name routine sets that are not part of this build: keep what is installed.
  if (arch == 1 || arch == 2) return 1;
#define SORV_INSTALL_(Ptr, Kesh, Op) Ptr = &Kesh;
  SORV_ROUTINE_TABLE(SORV_INSTALL_)
#undef SORV_INSTALL_
  return 1;
}

KESH_AT_LOAD void _Sorv_LoadArch() { Sorv_SetArch(0); }
