/*
 * Turns the unit-name rule into 1 or 0; a null name counts as unsafe, and the checking variant
 * also reports why it refused.
 */
#include "quor/UnitName.h"

#include "sorv/Report.h"

int Quor_IsSafeUnitName(const String* name) {
  return name && quor::UnitNameIsSafe(name->Data, name->Data_Index + 1) ? 1 : 0;
}

int Quor_CheckUnitName(const String* name) {
  if (Quor_IsSafeUnitName(name)) return 1;
  const std::string message =
      name ? quor::UnsafeUnitNameMessage(name->Data, name->Data_Index + 1) : quor::UnsafeUnitNameMessage("", 0);
  Sorv_Report(SORV_REPORT_ERROR, message.c_str());
  return 0;
}
