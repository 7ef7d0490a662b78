/*
 * Supplies Clipboard::memory(), whose text is one string held by the returned object; each call
 * makes a separate clipboard, so windows share text only through the same pointer.
 */
#include "platform/Clipboard.h"

namespace velqa {

namespace {

class MemoryClipboard : public Clipboard {
 public:
  std::string text() const override { return text_; }
  void setText(const std::string& text) override { text_ = text; }
  void clear() override { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace

std::shared_ptr<Clipboard> Clipboard::memory() { return std::make_shared<MemoryClipboard>(); }

}  // namespace velqa
