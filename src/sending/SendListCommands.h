#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PromptService.h"
#include "platform/StringList.h"
#include "platform/TaskProgress.h"
#include "sending/SendList.h"

namespace velqa {

class TMyADO;

// The rules of the send-list commands of the main window, without the window:
// typed numbers, imports from files and the clipboard, numbers picked in a
// history window, delete by kind and find. It shows and asks nothing: each
// call takes the operator's answers and returns what the window is to show
// (the texts below); the window refreshes its view and counters after it.
class SendListCommands {
 public:
  // Reads the blacklist afresh; called at most once per command.
  using BlacklistSource = std::function<SendList()>;

  SendListCommands(SendList& list, BlacklistSource blacklist);

  static constexpr const char* NotANumber = "不是有效号码";
  static constexpr const char* BlacklistedQuestion = "此号码在黑名单中,是否还要发送？";
  static constexpr const char* BlacklistedCaption = "黑名单";
  static constexpr const char* NotInList = "发送列表中不存在此号码!";

  enum class Typed {
    Ignored,      // not a complete number yet: nothing happens
    Invalid,      // the window shows NotANumber; the text stays
    Blacklisted,  // not added: the window asks BlacklistedQuestion, and on Yes
                  // types it again with blacklistedToo; on No the text stays
    Added,        // appended at the end of the list
    Present,      // already in the list
  };
  // The edit is emptied after Added and Present.
  static bool clearsEdit(Typed t) { return t == Typed::Added || t == Typed::Present; }

  // editphone OnChange: an 11-character text starting with "1".
  // blacklistedToo: the operator said the blacklisted number is to be sent.
  Typed typedOnChange(std::string_view editText, bool blacklistedToo = false);
  // editphone OnKeyUp with Enter: an 11- or 12-character text starting with "0".
  Typed typedOnEnter(std::string_view editText, bool blacklistedToo = false);

  // Runs the long step of a command and returns when it has ended, raising
  // what the step raised: in the program off the window thread, behind the
  // progress window whose 取消 cancels the step's progress.
  using Runner = std::function<void(const std::function<void(TaskProgress&)>& step)>;

  // The import dialog's request, and the import command behind it for the
  // file the operator chose: reads it through `run` (here when none is given)
  // and adds its numbers.
  static PromptService::FileRequest importFileRequest();
  struct Imported {
    // The numbers added (0 for a file that cannot be read); nothing when
    // reading was cancelled (the list is left as it was).
    std::optional<std::size_t> added;
    // What the window shows first, when not empty: why the file could not be
    // read, or why a workbook was read only in part.
    std::string error;
  };
  Imported importChosen(const std::string& path, const Runner& run = {});

  // The numbers of a file as the import finds them: workbooks (.xls, .xlsx)
  // sheet by sheet, cell by cell as they are read, other files as text
  // (UTF-8 when valid, else code page 936).
  struct FileNumbers {
    std::vector<std::uint64_t> keys;  // packed, in the order found (a workbook's repeats dropped)
    std::string error;                // why a workbook was read only in part; its numbers before are kept
  };
  // Safe on any thread; shows nothing. Raises std::runtime_error (its text
  // Chinese, for the operator) when the file cannot be read at all; nothing
  // when progress was cancelled.
  static std::optional<FileNumbers> collectFile(const std::string& path,
                                                TaskProgress& progress = TaskProgress::none());
  // The import of one file, read here: the numbers of collectFile added.
  // Raises as collectFile.
  Imported importFile(const std::string& path);

  // The clipboard paste: the text split as comma text, then scanned.
  std::size_t paste(std::string_view clipboardText);

  // Numbers handed over by a history window: those not present are appended
  // at the end (sorting off); returns how many, so rows [count-n, count) are new.
  std::size_t addPicked(const StringList& picked);

  // The contact book's ways in. `numbers` hands each contact's number to its
  // argument; every "-" is removed, and numbers that are invalid, present or
  // blacklisted are skipped without a word. Sorted (the ticked contacts): the
  // list is put in order, old entries too, and kept so. Appended (a dropped
  // group): sorting off, new numbers at the end in the order given. Returns
  // how many were added.
  using NumberSource = std::function<void(const std::function<void(std::string_view)>& take)>;
  enum class Order { Sorted, Appended };
  std::size_t addContactNumbers(const NumberSource& numbers, Order order);
  // The numbers of the contacts of each group, group after group, each in the
  // order the database gives them; the root's include those of lost groups.
  static NumberSource groupNumbers(TMyADO& db, std::vector<std::int64_t> groups);

  enum class Kind { ChinaMobile, ChinaUnicom, ChinaTelecom, Phs };
  // Removes every number of that kind; PHS covers fixed-line numbers too.
  std::size_t deleteKind(Kind kind);

  // The find command with the text as typed (not trimmed): the index to
  // select, or nothing; `missing` is set when the window is to show
  // NotInList (not when only another letter case is held).
  std::optional<std::size_t> find(std::string_view typed, bool& missing);

 private:
  Typed takeTyped(std::string_view number, bool blacklistedToo);
  Imported addFileNumbers(FileNumbers&& found);
  static FileNumbers collectWorkbook(const std::string& path, TaskProgress& progress);
  std::size_t scanBulk(std::string_view text);
  std::size_t addBulk(std::vector<std::uint64_t> keys);
  // Runs add inside one update of the list with sorting on; returns how many
  // entries it added (numbers already present dropped).
  std::size_t addSorted(const std::function<void()>& add);
  // The numbers of a text file, read in blocks.
  static std::vector<std::uint64_t> collectTextFile(const std::string& path, TaskProgress& progress);

  SendList& list_;
  BlacklistSource blacklist_;
};

}  // namespace velqa
