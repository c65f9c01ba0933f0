#pragma once
// A kesh String holding a copy of a std::string for the length of a scope,
// for calls into the libraries that take file names as String.

#include <string>

#include "kesh/String.h"

namespace zepa {

struct OwnedString {
  String s;
  explicit OwnedString(const std::string& text) {
    String_Ctor(&s);
    String_SetChars(&s, text.c_str());
  }
  ~OwnedString() { String_Dtor(&s); }
  OwnedString(const OwnedString&) = delete;
  OwnedString& operator=(const OwnedString&) = delete;
};

}  // namespace zepa
