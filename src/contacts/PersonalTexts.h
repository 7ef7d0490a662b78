#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/StringList.h"
#include "platform/TaskProgress.h"

namespace velqa {

class TMyADO;
class TSmsSend;

// The texts of a personalised send ("动态短信"): one text per number, made
// from one template whose placeholders in braces name columns of the contact
// book, "{姓名}" or "{name}", custom columns included.
//
// The rules: the Chinese placeholders (the labels of the standard columns)
// first become their column placeholders; a column takes part when its
// placeholder occurs in its own letter case, and then fills every occurrence
// in any letter case; any other brace text ("{foo}", "{Name}" alone) stays as
// typed. A number whose contact is missing, or whose contact has no value
// (NULL) in a column that takes part, gets the template as written, and so
// does a number whose filled text would be empty. A number that several
// contacts hold takes the text of the one with the lowest id that gives one.
// Values are filled in once: a value holding a placeholder stays as it is.
//
// Contacts are read with their numbers bound, MaxNumbersPerQuery at a time;
// nothing of the template reaches the SQL text.
class PersonalTexts {
 public:
  static constexpr std::size_t MaxNumbersPerQuery = 10000;

  // The Chinese placeholders and the column placeholders they stand for.
  static const std::vector<std::pair<std::string, std::string>>& ChinesePlaceholders();

  // A text that holds a character code page 936 cannot carry: its line and
  // the first such character in it.
  struct Unsendable {
    std::size_t index = 0;
    std::string character;
  };
  struct Texts {
    StringList texts;                      // line i is the text for line i of the numbers
    std::optional<Unsendable> unsendable;  // the first such text, in list order
  };

  // Reads through db's row reads. Once progress is cancelled, the build ends
  // after the block under way (what is left unbuilt is not to be used).
  // Raises DatabaseError.
  static Texts Build(TMyADO& db, const std::string& templateText, const StringList& numbers,
                     const TaskProgress& progress = TaskProgress::none());

  // The texts for sender's "发送号码" and "内容设置" "发送内容", read on a
  // connection of its own to the account database at databasePath, so that
  // the window's shared one stays free meanwhile; numbers gets the numbers
  // they were made for. Raises DatabaseError.
  static Texts ForSend(const TSmsSend& sender, const std::string& databasePath, StringList& numbers,
                       const TaskProgress& progress = TaskProgress::none());
  // Fills sender's "内容列表" with ForSend's texts. A contact's value may hold
  // what the service cannot carry: the whole send is refused (runtime_error
  // naming the number and the character) before its first request rather
  // than sending it changed. Raises DatabaseError.
  static void FillSend(TSmsSend& sender, const std::string& databasePath);
};

}  // namespace velqa
