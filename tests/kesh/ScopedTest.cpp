// The scoped holder: each object made is destroyed exactly once, whichever
// way it was made and however the scope ends.

#include "kesh/Scoped.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A C-style object whose Ctor and Dtor log what they do.
std::vector<std::string> gLog;
// The destructor logs size, so a log entry shows which construction it belongs to.
struct Thing {
  int size;
};
void Thing_Ctor(Thing* t) {
  t->size = 0;
  gLog.push_back("ctor");
}
void Thing_CtorSize(Thing* t, int n) {
  t->size = n;
  gLog.push_back("ctor " + std::to_string(n));
}
void Thing_Dtor(Thing* t) { gLog.push_back("dtor " + std::to_string(t->size)); }

using Held = kesh::Scoped<Thing, Thing_Ctor, Thing_Dtor>;

int SizeOf(const Thing* t) { return t->size; }

TEST(Scoped, EachMadeObjectIsDestroyedOnce) {
  // The lambdas capture nothing and so convert to plain function pointers. Each object lives in
  // the lambda's own scope and is gone by the time the log is compared.
  const struct {
    const char* name;
    void (*run)();
    std::vector<std::string> log;
  } cases[] = {
      {"plain", [] { Held t; }, {"ctor", "dtor 0"}},
      {"other ctor", [] { Held t(Thing_CtorSize, 5); }, {"ctor 5", "dtor 5"}},
      {"never made", [] { Held t(kesh::kLater); }, {}},
      {"made later, twice",
       [] {
         Held t(kesh::kLater);
         t.Make(Thing_CtorSize, 2);
         // Making again destroys the held object first, hence "dtor 2" ahead of "ctor 3".
         t.Make(Thing_CtorSize, 3);
       },
       {"ctor 2", "dtor 2", "ctor 3", "dtor 3"}},
      {"reset early",
       [] {
         Held t(Thing_CtorSize, 4);
         // Destroys at once and marks the holder empty, so the end of the scope adds no second
         // entry.
         t.Reset();
         EXPECT_FALSE(t.made());
       },
       {"ctor 4", "dtor 4"}},
      {"left by an exception",
       [] {
         try {
           // Declared inside the try block, so unwinding destroys it before the handler runs.
           Held t(Thing_CtorSize, 6);
           throw std::runtime_error("stop");
         } catch (const std::runtime_error&) {
         }
       },
       {"ctor 6", "dtor 6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is shared by the cases.
    gLog.clear();
    c.run();
    EXPECT_EQ(gLog, c.log);
  }
}

TEST(Scoped, GivesTheObjectItHolds) {
  Held t(Thing_CtorSize, 7);
  EXPECT_EQ(SizeOf(t), 7);  // as a pointer
  EXPECT_EQ(t->size, 7);
  t.get()->size = 8;
  EXPECT_EQ((*t).size, 8);
}

TEST(Scoped, StringHoldsACopyOfItsText) {
  std::string text = "ka\xE3\x81\x82";
  kesh::ScopedString s(text);
  text[0] = 'X';
  EXPECT_EQ(s.str(), "ka\xE3\x81\x82");
  // The length is in bytes: two letters and one three-byte character.
  EXPECT_EQ(String_GetLength(s), 5);
  EXPECT_EQ(kesh::ScopedString().str(), "");
}

}  // namespace
