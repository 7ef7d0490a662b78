/*
 * Takes numbers into the send list by typing, file import, clipboard paste and picking, and
 * deletes or finds entries. A typed number goes through takeTyped, which checks it and the
 * blacklist and then appends it with sorting off. File and clipboard text go through scanBulk, a
 * single sorted update that orders the list and drops repeats once, at its end.
 */
#include "app/SendListCommands.h"

#include <fstream>
#include <stdexcept>

#include "app/MessageCount.h"
#include "app/NumberScan.h"
#include "app/WorkbookText.h"
#include "data/Operate.h"
#include "platform/Cp936.h"

namespace velqa {

SendListCommands::SendListCommands(SendList& list, BlacklistSource blacklist)
    : list_(list), blacklist_(std::move(blacklist)) {}

SendListCommands::Typed SendListCommands::typedOnChange(std::string_view editText) {
  const auto t = MessageCount::trim(editText);
  // A number starting with 1 is taken as soon as the text is eleven characters long, without
  // waiting for Enter; any other text is left for the Enter path.
  if (t.size() != 11 || t[0] != '1') return Typed::Ignored;
  return takeTyped(t);
}

SendListCommands::Typed SendListCommands::typedOnEnter(std::string_view editText) {
  const auto t = MessageCount::trim(editText);
  // Numbers starting with 0 vary in length, so they are taken only on Enter, and only at eleven or
  // twelve characters.
  if ((t.size() != 11 && t.size() != 12) || t[0] != '0') return Typed::Ignored;
  return takeTyped(t);
}

SendListCommands::Typed SendListCommands::takeTyped(std::string_view number) {
  if (!Operate::IsValidNumber(number)) {
    prompts().information("不是有效号码");
    return Typed::Invalid;
  }
  if (blacklist_ && blacklist_().contains(number)) {
    const auto answer = prompts().message("此号码在黑名单中,是否还要发送？", "黑名单",
                                          PromptService::Buttons::YesNo, PromptService::Icon::Question);
    if (answer != PromptService::Answer::Yes) return Typed::Declined;
  }
  return list_.addNumber(number) >= 0 ? Typed::Added : Typed::Present;
}

PromptService::FileRequest SendListCommands::importFileRequest() {
  PromptService::FileRequest r;
  r.caption = "从文本文件中载入手机号码";
  r.filter = "文本文件 (*.*)";
  return r;
}

std::size_t SendListCommands::chooseAndImport() {
  const auto path = prompts().openFile(importFileRequest());
  if (!path) return 0;
  try {
    return importFile(*path);
  } catch (const std::exception& e) {
    prompts().error(e.what());
    return 0;
  }
}

std::string SendListCommands::readNumberFile(const std::string& path) {
  if (WorkbookText::isWorkbook(path)) {
    auto book = WorkbookText::read(path);
    // A workbook read that failed but still gave text shows the error and imports that text; one
    // that gave no text at all raises.
    if (!book.error.empty()) {
      if (book.text.empty()) throw std::runtime_error(book.error);
      prompts().error(book.error);
    }
    return std::move(book.text);
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("无法打开文件：" + path);
  const std::streamoff size = in.tellg();
  std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  in.seekg(0);
  // tellg gives -1 when the size cannot be told; that, like a short read, raises rather than
  // importing a partial text.
  if (size < 0 || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    throw std::runtime_error("无法读取文件：" + path);
  }
  return cp936::decodeText(bytes);
}

std::size_t SendListCommands::importFile(const std::string& path) {
  // The file's lines would be joined as comma text before the scan; line
  // breaks and that quoting only ever put non-digits between the lines, so
  // scanning the text as read finds exactly the same numbers.
  return scanBulk(readNumberFile(path));
}

std::size_t SendListCommands::paste(std::string_view clipboardText) {
  StringList items;
  items.setCommaText(clipboardText);
  return scanBulk(items.commaText());
}

std::size_t SendListCommands::scanBulk(std::string_view text) {
  // The blacklist is fetched once and held for the whole scan; with no source, an empty list
  // blocks nothing.
  const SendList blacklist = blacklist_ ? blacklist_() : SendList();
  // A number takes at least eleven characters and a separator.
  list_.reserve(text.size() / 12, text.size() / 12 * 11);
  const std::size_t before = list_.count();
  list_.beginUpdate();
  list_.setSorted(true);
  try {
    NumberScan::StrToMobile(text, list_, blacklist);
  } catch (...) {
    // The update is closed before rethrowing, so a failed scan does not leave the list stuck
    // appending unsorted.
    list_.endUpdate();
    throw;
  }
  list_.endUpdate();  // drops the numbers that were already present
  return list_.count() - before;
}

std::size_t SendListCommands::addPicked(const StringList& picked) {
  // Sorting goes off first, so picked numbers are appended in the order given rather than sorted
  // in.
  list_.setSorted(false);
  std::size_t added = 0;
  for (const auto& number : picked) {
    if (list_.add(number) >= 0) ++added;
  }
  return added;
}

std::size_t SendListCommands::deleteKind(Kind kind) {
  // In the order of Kind.
  static constexpr bool (*const tests[])(std::string_view) = {
      &Operate::IsChinaMobileNumber, &Operate::IsChinaUnicomNumber, &Operate::IsChinaTelecomNumber,
      &Operate::IsPhsNumber};
  const auto test = tests[static_cast<int>(kind)];
  return list_.removeIf([test](std::string_view n) { return test(n); });
}

std::optional<std::size_t> SendListCommands::find(std::string_view typed) {
  const auto found = list_.findExact(typed);
  if (!found) {
    prompts().information("发送列表中不存在此号码!");
    return std::nullopt;
  }
  // A negative index means the list holds the number only in another letter case, so nothing is
  // selected and no prompt is shown.
  if (*found < 0) return std::nullopt;
  return static_cast<std::size_t>(*found);
}

}  // namespace velqa
