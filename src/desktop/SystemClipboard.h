#pragma once

#include <string>

#include "platform/Clipboard.h"

namespace velqa {

// The desktop's clipboard (QGuiApplication::clipboard()).
class SystemClipboard : public Clipboard {
 public:
  std::string text() const override;
  void setText(const std::string& text) override;
  void clear() override;
};

}  // namespace velqa
