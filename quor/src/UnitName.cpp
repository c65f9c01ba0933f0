#include "quor/UnitName.h"

int Quor_IsSafeUnitName(const String* name) {
  return name && quor::UnitNameIsSafe(name->Data, name->Data_Index + 1) ? 1 : 0;
}

int Quor_CheckUnitName(const String* name) {
  if (Quor_IsSafeUnitName(name)) return 1;
  if (name)
    quor::ReportUnsafeUnitName(name->Data, name->Data_Index + 1);
  else
    quor::ReportUnsafeUnitName("", 0);
  return 0;
}
