#pragma once
// A kesh String that frees itself, for the programs' paths and names.

#include <string>

#include "kesh/String.h"

namespace zepa {

struct ScopedString {
  String s;
  explicit ScopedString(const std::string& text = "") {
    String_Ctor(&s);
    String_SetChars(&s, text.c_str());
  }
  ~ScopedString() { String_Dtor(&s); }
  ScopedString(const ScopedString&) = delete;
  ScopedString& operator=(const ScopedString&) = delete;
  std::string Text() const { return String_GetChars(const_cast<String*>(&s)); }
};

}  // namespace zepa
