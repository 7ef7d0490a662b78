/*
 * Converts an MMS composition to and from the package XML, and unpacks a package into preview
 * files. Of reads each frame's text, picture and music into parts, and ToXml writes them
 * base64-encoded. Parse and Read turn a file back into a package, checking the frame and part
 * counts before decoding. WritePreview writes the decoded parts and a SMIL file under PartsDir,
 * named stem + frame index + src. ReadInto points a composition at those same names, so it expects
 * WritePreview to have run with the same stem.
 */
#include "messages/MmsPackage.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/AppPath.h"
#include "platform/AtomicFileWriter.h"
#include "platform/Base64.h"
#include "platform/Cp936.h"
#include "platform/FileBytes.h"
#include "platform/OwnerOnly.h"
#include "platform/XmlText.h"

namespace velqa {

namespace {

// The fixed SMIL header: a 640 by 480 layout, with the picture region in the top 90% and the text
// region below it.
constexpr const char* kSmilHead[] = {
    "<smil>",
    "<head>",
    "<layout>",
    "<root-layout width=\"640px\" height=\"480px\"/>",
    "<region id=\"Image\" width=\"100%\" height=\"90%\" left=\"0\" top=\"0\" fit=\"meet\"/>",
    "<region id=\"Text\" width=\"100%\" height=\"100%\" left=\"0\" top=\"90%\" fit=\"hidden\"/>",
    "</layout>",
    "</head>",
    "<body>",
};

// Covers the C0 controls and DEL; bytes of 0x80 and up pass, so UTF-8 names are kept.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The extension as the file's name has it: from its last "." on, "" without one.
std::string extensionOf(std::string_view path) {
  // Example: "pics/a.b.jpg" gives ".jpg", while "pics/a.b/readme" gives "" because the dot is in a
  // folder name.
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

pugi::xml_node nextElement(pugi::xml_node n) {
  while (n && n.type() != pugi::node_element) n = n.next_sibling();
  return n;
}

std::string folder(const char* name) {
  const std::string path = appPath() + name + "/";
  // A folder that cannot be made is told by the file written into it.
  OwnerOnly::makeFolder(path, OwnerOnly::Existing::Narrow);
  return path;
}

// The counts no MMS reaches, checked before anything is read or decoded.
void checkCounts(std::size_t frames, std::size_t parts) {
  if (frames > MmsPackage::MaxFrames)
    throw MmsPackageError("有 " + std::to_string(frames) + " 帧，一个彩信（48K）最多只能有 " +
                          std::to_string(MmsPackage::MaxFrames) + " 帧");
  if (parts > MmsPackage::MaxParts)
    throw MmsPackageError("有 " + std::to_string(parts) + " 个元素，一个彩信（48K）最多只能有 " +
                          std::to_string(MmsPackage::MaxParts) + " 个元素");
}

std::string fileError(const std::string& path, const std::exception& e) {
  // Checked from most specific to least: a file too large, then an OS error shown by its code's
  // message, then any other exception's own text.
  if (dynamic_cast<const FileTooLarge*>(&e)) return "文件“" + path + "”太大，无法作为彩信的内容";
  if (const auto* system = dynamic_cast<const std::system_error*>(&e))
    return "无法读取文件“" + path + "”：" + system->code().message();
  return "无法读取文件“" + path + "”：" + e.what();
}

}  // namespace

MmsPackage MmsPackage::Of(const TMMs& mms) {
  // FrameCount is clamped to 0..Frames.size(), so a negative count gives no frames and a count
  // above the vector's size reads only the frames that exist.
  const std::size_t frames =
      static_cast<std::size_t>(std::clamp<std::int64_t>(mms.FrameCount, 0, std::ssize(mms.Frames)));
  std::size_t parts = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const MyMmsRecord& f = mms.Frames[i];
    // Each non-empty field is one part: a frame with text and a picture adds 2.
    parts += !f.Text.empty() + !f.ImageFile.empty() + !f.MusicFile.empty();
  }
  checkCounts(frames, parts);
  MmsPackage package;
  package.Title = mms.Title;
  const auto readPart = [](const std::string& path) {
    try {
      return readFileBytes(path, MaxFileBytes);
    } catch (const std::exception& e) {
      throw MmsPackageError(fileError(path, e));
    }
  };
  for (std::size_t i = 0; i < frames; ++i) {
    const MyMmsRecord& f = mms.Frames[i];
    // Seconds "5" gives dur "5000ms"; empty seconds give "120000ms".
    Frame frame{(f.Seconds.empty() ? std::string("120") : f.Seconds) + "000ms", {}};
    // Text is stored as code page 936 bytes, which ReadInto converts back.
    if (!f.Text.empty()) frame.parts.push_back({"text", ".txt", cp936::fromUtf8(f.Text)});
    if (!f.ImageFile.empty()) frame.parts.push_back({"img", extensionOf(f.ImageFile), readPart(f.ImageFile)});
    if (!f.MusicFile.empty())
      frame.parts.push_back({"audio", extensionOf(f.MusicFile), readPart(f.MusicFile)});
    package.Frames.push_back(std::move(frame));
  }
  return package;
}

std::string MmsPackage::ToXml() const {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "utf-8";
  // Parse does not check this name; it reads the root's first element as the subject, whatever
  // that element is called.
  pugi::xml_node root = doc.append_child("pakeage64");
  root.append_child("subject").text().set(Title.c_str());
  for (const Frame& frame : Frames) {
    pugi::xml_node par = root.append_child("par");
    par.append_attribute("dur") = frame.dur.c_str();
    for (const Part& part : frame.parts) {
      pugi::xml_node element = par.append_child(part.element.c_str());
      element.append_attribute("src") = part.src.c_str();
      element.text().set(base64::encode(part.bytes).c_str());
    }
  }
  return rawXml(doc);
}

MmsPackage MmsPackage::Parse(std::string_view xml) {
  pugi::xml_document doc;
  // parse_ws_pcdata keeps whitespace-only text nodes instead of discarding them.
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata))
    throw MmsPackageError("不是有效的XML文件");
  const pugi::xml_node root = doc.document_element();
  // The first element is taken as the subject and every later sibling element as a frame, whatever
  // their names; a root with only one element has no frames.
  const pugi::xml_node subject = nextElement(root.first_child());
  pugi::xml_node frameNode = subject ? nextElement(subject.next_sibling()) : pugi::xml_node();
  if (!frameNode) throw MmsPackageError("文件中没有任何帧");
  std::size_t frames = 0;
  std::size_t parts = 0;
  // This first pass only counts, so checkCounts can refuse an oversized package before any base64
  // is decoded.
  for (pugi::xml_node f = frameNode; f; f = nextElement(f.next_sibling())) {
    ++frames;
    for (pugi::xml_node p = nextElement(f.first_child()); p; p = nextElement(p.next_sibling())) ++parts;
  }
  checkCounts(frames, parts);
  MmsPackage package;
  package.Title = textOf(subject);
  // i counts frames from 1 for the operator's messages.
  for (std::size_t i = 1; frameNode; frameNode = nextElement(frameNode.next_sibling()), ++i) {
    Frame frame{frameNode.attribute("dur").value(), {}};
    for (pugi::xml_node p = nextElement(frameNode.first_child()); p; p = nextElement(p.next_sibling())) {
      Part part{p.name(), p.attribute("src").value(), {}};
      const std::string where = "第" + std::to_string(i) + "帧的“" + part.element + "”";
      // src becomes part of a file name in WritePreview and ReadInto, so a separator or a control
      // character is refused here.
      for (const char c : part.src) {
        if (c == '/' || c == '\\' || isControl(static_cast<unsigned char>(c)))
          throw MmsPackageError(where + "的文件名后缀“" + part.src + "”无效");
      }
      auto bytes = base64::decode(textOf(p));
      if (!bytes) throw MmsPackageError(where + "不是有效的base64数据");
      part.bytes = std::move(*bytes);
      frame.parts.push_back(std::move(part));
    }
    package.Frames.push_back(std::move(frame));
  }
  return package;
}

MmsPackage MmsPackage::Read(const std::string& path) {
  std::string bytes;
  try {
    bytes = readFileBytes(path, MaxFileBytes);
  } catch (const std::exception& e) {
    throw MmsPackageError(fileError(path, e));
  }
  try {
    return Parse(bytes);
  } catch (const MmsPackageError& e) {
    // Parse's reason is prefixed with the file name, so the operator sees which package failed.
    throw MmsPackageError("彩信文件“" + path + "”无法打开：" + e.what());
  }
}

std::string MmsPackage::PackageDir() { return folder(PackageFolder); }
std::string MmsPackage::PartsDir() { return folder(PartsFolder); }

std::string MmsPackage::Stem(std::string_view fileName) {
  // Example: "a.xml" gives "a"; a name of four characters or fewer gives "".
  return std::string(fileName.substr(0, fileName.size() > 4 ? fileName.size() - 4 : 0));
}

bool MmsPackage::IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || c == '\\' || isControl(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string MmsPackage::SecondsOf(std::string_view dur) {
  // Example: "5000ms" gives "5" and "120000ms" gives "120", undoing what Of builds.
  const auto at = dur.find("000ms");
  return at == std::string_view::npos ? std::string() : std::string(dur.substr(0, at));
}

std::string MmsPackage::Smil(const std::string& stem) const {
  std::string text;
  const auto line = [&text](std::string_view l) { text.append(l).append("\r\n"); };
  for (const char* l : kSmilHead) line(l);
  for (std::size_t i = 0; i < Frames.size(); ++i) {
    line("  <par dur=\"" + Frames[i].dur + "\">");
    for (const Part& part : Frames[i].parts) {
      // Example: stem "a", frame 0 and src ".jpg" name "a0.jpg"; WritePreview and ReadInto build
      // the same name.
      const std::string r = stem + std::to_string(i) + part.src;
      if (part.element == "text")
        line("<text src='" + r + " region=\"Text\" />");
      else if (part.element == "audio")
        line("<" + part.element + " src='" + r + " />");
      else
        line("<" + part.element + " src='" + r + " region=\"Image\" />");
    }
    line("</par>");
  }
  line("</body>");
  line("</smil>");
  return text;
}

void MmsPackage::WritePreview(const std::string& stem) const {
  const std::string dir = PartsDir();
  const auto write = [](const std::string& path, std::string_view bytes) {
    try {
      AtomicFileWriter file(path, 0600, AtomicFileWriter::Flush::NotNeeded);
      file.write(bytes.data(), bytes.size());
      file.commit();
    } catch (const std::system_error& e) {
      throw MmsPackageError("无法写入文件“" + path + "”：" + e.code().message());
    }
  };
  for (std::size_t i = 0; i < Frames.size(); ++i)
    for (const Part& part : Frames[i].parts) write(dir + stem + std::to_string(i) + part.src, part.bytes);
  // The SMIL file is written last, after every part it names.
  write(dir + stem + ".smil", Smil(stem));
}

void MmsPackage::ReadInto(TMMs& mms, const std::string& stem) const {
  const std::string dir = PartsDir();
  mms.Title = Title;
  // assign replaces all earlier frames, so nothing of the previous composition remains past
  // Frames.size().
  mms.Frames.assign(Frames.size(), MyMmsRecord{});
  for (std::size_t i = 0; i < Frames.size(); ++i) {
    MyMmsRecord& f = mms.Frames[i];
    f.Seconds = SecondsOf(Frames[i].dur);
    for (const Part& part : Frames[i].parts) {
      const std::string path = dir + stem + std::to_string(i) + part.src;
      // Any part other than text and audio becomes the picture, whatever its element name; a later
      // part of the same kind in a frame overwrites the earlier one.
      if (part.element == "text")
        f.Text = WithCrLf(cp936::toUtf8(part.bytes));
      else if (part.element == "audio")
        f.MusicFile = path;
      else
        f.ImageFile = path;
    }
  }
  mms.FrameCount = static_cast<int>(Frames.size());
  // CurrentFrame counts from 1, unlike the 0-based frame index in the preview file names.
  mms.CurrentFrame = 1;
}

std::string MmsPackage::StrtoBase64(std::string_view text) { return base64::encode(cp936::fromUtf8(text)); }

}  // namespace velqa
