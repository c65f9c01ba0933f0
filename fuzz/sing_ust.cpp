// UTAU song projects of any bytes, and the pitch line and placement made
// from whatever they hold.
#include <cstdint>
#include <string_view>

#include "Sing.h"
#include "SongPitch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sing::Project project;
  std::string error;
  if (!sing::ReadUst(std::string_view(reinterpret_cast<const char*>(data), size), &project, &error)) return 0;
  const sing::SongPitch pitch(project);
  for (const sing::Note& n : project.notes) pitch.Cents(sing::TickToMs(project, static_cast<double>(n.tick)));
  sing::Voicebank bank;
  bank.aliases.push_back(zepa::OtoAlias{"a.wav", "a", 0, 50, -300, 60, 30, 1});
  bank.aliases.push_back(zepa::OtoAlias{"ka.wav", "- か", 0, 50, 0, 60, 30, 2});
  bank.Index();
  sing::MakePlan(project, bank);
  return 0;
}
