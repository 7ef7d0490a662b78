#pragma once

#include <memory>
#include <string>

namespace velqa {

// The text clipboard as the windows use it. The desktop's one lives with the
// Qt side (SystemClipboard); tests hand a window an in-memory one so that they
// neither depend on nor disturb the desktop's clipboard.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::string text() const = 0;
  virtual void setText(const std::string& text) = 0;
  virtual void clear() = 0;

  // A clipboard of its own, touching nothing outside the process.
  static std::shared_ptr<Clipboard> memory();
};

}  // namespace velqa
