#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/MyADO.h"
#include "messages/RecordStore.h"

namespace velqa {

// A node of the category tree: the category's name and id (0 for the root).
struct TMyMbTree {
  std::string Caption;
  std::int64_t Id = 0;
};

// The rules and statements of the SMS template library: categories in
// `messagelb`, templates in `message`. Every value is bound; times come from
// the program's clock. Every change gives back what became of it (ExecResult,
// Named); the reads raise DatabaseError.
class TemplateLibrary {
 public:
  // The root of the tree: it stands for no stored category.
  static constexpr const char* RootCaption = "所有模板类别";
  // Labels of the template list.
  static const std::vector<std::string>& Labels();

  explicit TemplateLibrary(TMyADO& db) : db_(db) {}

  // The categories in tree order (sjid, then lborder). Raises DatabaseError.
  std::vector<TMyMbTree> Categories();
  // The categories' names in the order they were stored, as the template
  // dialog lists them to choose from. Raises DatabaseError.
  void FillCategoryNames(ItemList& names);
  // The templates of one category (the root: those stored with category 0).
  static RecordQuery CategoryTemplates(std::int64_t id);
  // The templates of every category whose text holds `keyword`, without
  // their add time.
  static RecordQuery Search(const std::string& keyword);

  enum class NameCheck { Ok, Empty, Exists };
  // What became of a name given to a category: refused by `check`, or Ok and
  // then stored unless `stored` failed.
  struct Named {
    NameCheck check = NameCheck::Ok;
    ExecResult stored;
    bool ok() const { return check == NameCheck::Ok && stored.ok(); }
  };
  // A new category: refused when the name is empty or taken (names compare
  // as the database compares them).
  Named AddCategory(const std::string& name);
  // A new name for category `id`, refused like AddCategory (the category's
  // own name in another letter case is not "taken").
  Named RenameCategory(std::int64_t id, const std::string& name);
  // The category and its templates, in one transaction: a failure deletes
  // nothing.
  ExecResult DeleteCategory(std::int64_t id);

  // The id of the first category of that name, if there is one.
  std::optional<std::int64_t> CategoryId(const std::string& name);
  // A template stored trimmed in category `id`.
  ExecResult AddTemplate(std::int64_t categoryId, const std::string& text);
  // Template `id` gets the trimmed text; its category stays.
  ExecResult UpdateTemplate(std::int64_t id, const std::string& text);

 private:
  NameCheck checkName(const std::string& name, std::int64_t except);
  static std::string now();

  TMyADO& db_;
};

}  // namespace velqa
