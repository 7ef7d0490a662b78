#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velqa {

// One frame of an MMS. Strings are UTF-8; empty means not set. The text keeps
// its line breaks as CR LF, as it travels in the package.
struct MyMmsRecord {
  std::string Text;
  std::string ImageFile;  // full path of the picture or video
  std::string MusicFile;  // full path of the music
  std::string Seconds;    // play time as typed; empty counts as 120
};

// The MMS being composed. Frames holds at least FrameCount entries (a clear
// empties the frames and keeps the length); a current frame exists while
// 1 <= CurrentFrame <= FrameCount.
struct TMMs {
  int FrameCount = 0;
  int CurrentFrame = 0;
  std::string Title;
  std::string PackageFile;  // full path of the package pending to be sent or saved
  std::vector<MyMmsRecord> Frames;

  bool HasCurrentFrame() const { return CurrentFrame >= 1 && CurrentFrame <= FrameCount; }
  MyMmsRecord& Current() { return Frames[static_cast<std::size_t>(CurrentFrame - 1)]; }
  const MyMmsRecord& Current() const { return Frames[static_cast<std::size_t>(CurrentFrame - 1)]; }

  // Every field of frames 1 to FrameCount emptied, no frame, no title, no
  // pending package.
  void Clear();
  // Clear, then one empty frame, current.
  void New();

  enum class AddResult { NoMms, CurrentEmpty, Added };
  // Appends an empty frame and makes it current, unless there is no MMS or
  // the current frame holds nothing.
  AddResult AddFrame();

  enum class DeleteResult { NoFrame, OnlyFrame, Deleted };
  // Removes the current frame when there are several (the later ones move
  // forward; the last one's predecessor becomes current). The only frame is
  // left to the caller, whose clear has effects beyond the record.
  DeleteResult DeleteFrame();

  // The previous or next frame; false at either end.
  bool Previous();
  bool Next();
};

// The composition of the process: it outlives the composer window.
TMMs& CurrentMms();

// The MMS size rules.
class MmsSize {
 public:
  // The service takes an MMS of at most 48 K (in ten-thousandths of a K, as
  // the size is shown).
  static constexpr std::int64_t MaxTenThousandths = 480000;

  std::uint64_t bytes = 0;
  // Picture and music files that could not be opened, in frame order.
  std::vector<std::string> unreadable;

  // Pictures, music and texts (in code page 936) of frames 1 to FrameCount.
  static MmsSize Of(const TMMs& mms);
  // bytes / 1024 in whole ten-thousandths, a half going to the even neighbour.
  static std::int64_t TenThousandthsOfKb(std::uint64_t bytes);
  // The shortest decimal of a figure in ten-thousandths ("0", "0.0312", "48").
  static std::string Format(std::int64_t tenThousandths);
  // Bytes of text in code page 936: two for a Chinese character, one for an
  // ASCII one (a character outside the code page counts two).
  static std::uint64_t TextBytes(std::string_view utf8);
};

// Every line break (CR LF, CR or LF) as CR LF.
std::string WithCrLf(std::string_view text);
// Every line break as LF, as a text box holds it.
std::string WithLf(std::string_view text);

}  // namespace velqa
