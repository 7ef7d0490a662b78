#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "messages/TMMs.h"

namespace velqa {

// Why a package could not be made, read or unpacked; the message names the
// file and is meant for the operator.
class MmsPackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The MMS package file: an XML document (UTF-8, nothing indented) whose root
// "pakeage64" holds "subject" (the title) and one "par" per frame; a frame's
// parts ("text", "img", "audio") carry their bytes in base64 and their file
// extension in "src". Packages live in "workmms"; their parts, decoded, and a
// SMIL preview go to "tempmms". Both folders are in the program directory.
class MmsPackage {
 public:
  static constexpr const char* PackageFolder = "workmms";
  static constexpr const char* PartsFolder = "tempmms";
  // A package of a 48 K MMS is far smaller; anything past this is not one.
  static constexpr std::size_t MaxFileBytes = std::size_t{16} << 20;
  // Each frame is one "par" of the MMS's SMIL presentation, which travels
  // within the 48 K: with its line ends it takes at least 24 bytes, so no
  // MMS holds more frames than this. Each part adds a SMIL line naming it (at
  // least 32 bytes) besides its own headers, so none holds more parts.
  static constexpr std::size_t MaxFrames = 48 * 1024 / 24;
  static constexpr std::size_t MaxParts = 48 * 1024 / 32;

  struct Part {
    std::string element;  // "text", "img", "audio", or what the file holds
    std::string src;      // ".txt", or the extension of the picture or music file
    std::string bytes;    // decoded
    bool operator==(const Part&) const = default;
  };
  struct Frame {
    std::string dur;  // seconds followed by "000ms"
    std::vector<Part> parts;
    bool operator==(const Frame&) const = default;
  };

  std::string Title;
  std::vector<Frame> Frames;

  bool operator==(const MmsPackage&) const = default;

  // The package of a composition: its frames' files are read whole (a frame
  // without seconds plays 120). Raises MmsPackageError for more frames or
  // parts than an MMS holds (before any file is read) and naming a file that
  // cannot be read; cp936::Unrepresentable for a frame text that code page
  // 936 cannot hold.
  static MmsPackage Of(const TMMs& mms);
  // The file's bytes.
  std::string ToXml() const;

  // A whole package, parsed and decoded: raises MmsPackageError(reason) for
  // a text that is not XML, a package without frames or with more frames or
  // parts than an MMS holds (before anything is decoded), a part that is not
  // base64 or whose "src" holds a path separator or control character. A
  // missing "dur" or "src" reads as empty.
  static MmsPackage Parse(std::string_view xml);
  // The file read whole and parsed; the error names the file.
  static MmsPackage Read(const std::string& path);

  // The folders in the program directory, made when missing; with "/".
  static std::string PackageDir();
  static std::string PartsDir();
  // A package file name without its last four characters (".xml").
  static std::string Stem(std::string_view fileName);
  // A file name without any folder: not empty, not "." or "..", no separator
  // and no control character.
  static bool IsPlainFileName(std::string_view name);
  // The seconds of a "dur": the text before its first "000ms", or empty.
  static std::string SecondsOf(std::string_view dur);

  // The preview: each part decoded to PartsDir() + stem + frame index + src,
  // and the SMIL file stem + ".smil". Every file is written whole or not at
  // all, without waiting for the disk (a working copy, made again from the
  // package); raises MmsPackageError naming a file that cannot be written.
  void WritePreview(const std::string& stem) const;
  // The SMIL lines, each ended by CR LF.
  std::string Smil(const std::string& stem) const;
  // A read package becomes the composition: its title, its frames (the
  // decoded files of the preview as pictures and music, the texts as text),
  // frame 1 current. The pending package is left as it was.
  void ReadInto(TMMs& mms, const std::string& stem) const;

  // Base64 of the text's code page 936 bytes; raises cp936::Unrepresentable.
  static std::string StrtoBase64(std::string_view text);
};

}  // namespace velqa
