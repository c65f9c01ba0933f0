#pragma once
// One owner for a library object: the holder constructs the object with its
// Ctor and destroys it with its Dtor when it goes out of scope, so no code
// path forgets a Dtor or runs one twice.
//
//   kesh::Scoped<T, Ctor, Dtor> x;           Ctor(x) now, Dtor(x) at the end
//   kesh::Scoped<T, Ctor, Dtor> x(f, a...);  constructed by f(x, a...) instead
//                                            (a CtorSize, say)
//   kesh::Scoped<T, Ctor, Dtor> x(kesh::kLater);
//                                            nothing yet: x.Make(f, a...)
//                                            constructs it when it is needed
//   x.get(), x (as T*), x->Field             the object
//   x.Reset()                                Dtor now, if it was made
//   kesh::ScopedString s(text)               a String holding a copy of text
//                                            (every byte of a std::string)
//
// Holders neither copy nor move: the libraries' objects may point into
// themselves.

#include <string>

#include "kesh/String.h"

namespace kesh {

struct Later {};
inline constexpr Later kLater{};

template <class T, auto Ctor, auto Dtor>
class Scoped {
 public:
  Scoped() { Make(Ctor); }
  explicit Scoped(Later) {}
  template <class F, class... A>
  explicit Scoped(F ctor, A&&... args) {
    Make(ctor, static_cast<A&&>(args)...);
  }
  ~Scoped() { Reset(); }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

  // Constructs the object with ctor(object, args...), destroying the one
  // made before.
  template <class F, class... A>
  T* Make(F ctor, A&&... args) {
    Reset();
    ctor(&value_, static_cast<A&&>(args)...);
    made_ = true;
    return &value_;
  }
  void Reset() {
    if (made_) Dtor(&value_);
    made_ = false;
  }
  bool made() const { return made_; }

  T* get() { return &value_; }
  const T* get() const { return &value_; }
  operator T*() { return &value_; }
  operator const T*() const { return &value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }

 private:
  T value_{};
  bool made_ = false;
};

class ScopedString : public Scoped<String, String_Ctor, String_Dtor> {
 public:
  ScopedString() = default;
  explicit ScopedString(const char* text) { String_SetChars(get(), text); }
  explicit ScopedString(const std::string& text) {
    String_SetCharsN(get(), text.data(), static_cast<int>(text.size()));
  }
  // The bytes held (NUL bytes included).
  std::string str() const {
    String* s = const_cast<String*>(get());
    return std::string(String_GetChars(s), static_cast<size_t>(String_GetLength(s)));
  }
};

}  // namespace kesh
