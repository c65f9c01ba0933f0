// OpenUtau song projects of any bytes.
#include <cstdint>
#include <string_view>

#include "Sing.h"
#include "SongPitch.h"

// Input that ReadUstx rejects ends the run early; an accepted project gets its pitch line built
// and queried at the time of each note's tick.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sing::Project project;
  std::string error;
  if (!sing::ReadUstx(std::string_view(reinterpret_cast<const char*>(data), size), &project, &error)) return 0;
  const sing::SongPitch pitch(project);
  for (const sing::Note& n : project.notes) pitch.Cents(sing::TickToMs(project, static_cast<double>(n.tick)));
  return 0;
}
