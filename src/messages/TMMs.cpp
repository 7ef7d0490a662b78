/*
 * Holds the process-wide MMS composition as frames with a 1-based current frame, where a frame
 * count of 0 means no MMS. It edits that composition frame by frame. MmsSize totals each frame's
 * files and text, scales bytes to ten-thousandths of a kilobyte and prints them. WithCrLf and
 * WithLf convert line ends.
 */
#include "messages/TMMs.h"

#include "platform/Cp936.h"
#include "platform/FileBytes.h"

namespace velqa {

void TMMs::Clear() {
  // Only the first FrameCount frames are reset; Frames keeps its length until New or AddFrame
  // resizes it.
  for (int i = 0; i < FrameCount && i < static_cast<int>(Frames.size()); ++i) Frames[i] = MyMmsRecord{};
  FrameCount = 0;
  CurrentFrame = 0;
  Title.clear();
  PackageFile.clear();
}

void TMMs::New() {
  Clear();
  FrameCount = 1;
  Frames.assign(1, MyMmsRecord{});
  CurrentFrame = 1;
}

TMMs::AddResult TMMs::AddFrame() {
  if (FrameCount == 0) return AddResult::NoMms;
  if (HasCurrentFrame()) {
    const MyMmsRecord& f = Current();
    // No new frame is added while the current one has no text, picture or music.
    if (f.Text.empty() && f.ImageFile.empty() && f.MusicFile.empty()) return AddResult::CurrentEmpty;
  }
  ++FrameCount;
  Frames.resize(static_cast<std::size_t>(FrameCount));
  Frames.back() = MyMmsRecord{};
  CurrentFrame = FrameCount;
  return AddResult::Added;
}

TMMs::DeleteResult TMMs::DeleteFrame() {
  if (FrameCount == 0 || !HasCurrentFrame()) return DeleteResult::NoFrame;
  if (FrameCount == 1) return DeleteResult::OnlyFrame;
  Frames.erase(Frames.begin() + (CurrentFrame - 1));
  // Deleting the last frame moves back: with 3 frames and frame 3 current, 2 remain and frame 2
  // becomes current. Otherwise, the following frame takes the current position.
  if (CurrentFrame == FrameCount) --CurrentFrame;
  --FrameCount;
  Frames.resize(static_cast<std::size_t>(FrameCount));
  return DeleteResult::Deleted;
}

bool TMMs::Previous() {
  if (CurrentFrame <= 1) return false;
  --CurrentFrame;
  return true;
}

bool TMMs::Next() {
  if (CurrentFrame >= FrameCount) return false;
  ++CurrentFrame;
  return true;
}

TMMs& CurrentMms() {
  static TMMs mms;
  return mms;
}

MmsSize MmsSize::Of(const TMMs& mms) {
  MmsSize size;
  const auto addFile = [&size](const std::string& path) {
    if (path.empty()) return;
    if (const auto bytes = readableFileSize(path))
      size.bytes += *bytes;
    else
      size.unreadable.push_back(path);
  };
  // A file that cannot be read is listed in unreadable instead of being counted.
  for (int i = 0; i < mms.FrameCount && i < static_cast<int>(mms.Frames.size()); ++i) {
    const MyMmsRecord& f = mms.Frames[static_cast<std::size_t>(i)];
    addFile(f.ImageFile);
    addFile(f.MusicFile);
    size.bytes += TextBytes(f.Text);
  }
  return size;
}

std::int64_t MmsSize::TenThousandthsOfKb(std::uint64_t bytes) {
  // bytes / 1024 * 10000 = bytes * 625 / 64, exactly.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(bytes) * 625;
  auto whole = static_cast<std::uint64_t>(scaled / 64);
  const auto rest = static_cast<unsigned>(scaled % 64);
  // Halves round to even: 32 bytes give 312.5, which is kept at 312 (0.0312 KB). 1 byte gives 9
  // with remainder 49, rounded up to 10 (0.001).
  if (rest > 32 || (rest == 32 && whole % 2 == 1)) ++whole;
  return static_cast<std::int64_t>(whole);
}

std::string MmsSize::Format(std::int64_t tenThousandths) {
  const bool negative = tenThousandths < 0;
  // Negating in unsigned arithmetic stays defined even for the most negative value.
  const std::uint64_t v = negative ? 0 - static_cast<std::uint64_t>(tenThousandths) : tenThousandths;
  std::string text = (negative ? "-" : "") + std::to_string(v / 10000);
  std::string fraction = std::to_string(v % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

std::uint64_t MmsSize::TextBytes(std::string_view utf8) {
  if (const auto bytes = cp936::tryFromUtf8(utf8)) return bytes->size();
  // When code page 936 cannot hold the text, the size is estimated: one byte per ASCII character
  // and two per other character, counted at its lead byte.
  std::uint64_t n = 0;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      n += 1;
    else if ((b & 0xC0) != 0x80)
      n += 2;  // the lead byte of a character
  }
  return n;
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A lone CR, a lone LF and a CRLF pair each become one CRLF.
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string WithLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // CR and CRLF both become one LF; a lone LF is kept.
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace velqa
