#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contacts/RowChange.h"

namespace velqa {

class TMyADO;

// A calendar date as the contact dialog's picker holds it.
struct MemberDate {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const MemberDate&) const = default;
};

// One contact as the contact dialog reads and saves it: the standard fields,
// the group, and the custom columns (name, value) in table order.
struct MemberRecord {
  std::string name;
  std::string mobilephone;
  std::string address;
  std::string phone;
  std::string email;
  std::string demo;
  // Nothing: the stored text stays as it is (an edit that left it alone).
  std::optional<std::string> sex;
  std::optional<std::string> birthday;
  std::int64_t lb = 0;
  std::vector<std::pair<std::string, std::string>> custom;

  // Read back only.
  std::string lbname;
  std::string addtime;
  std::string storedSex;
  std::string storedBirthday;

  // The contact with its group's name and the values of `custom` (the
  // columns CustomColumns::Fillable gives); nothing
  // when no contact has that id. Raises DatabaseError.
  static std::optional<MemberRecord> Load(TMyADO& db, std::int64_t id,
                                          const std::vector<std::string>& custom);
  // Inserts a contact added `today` ("yyyy-mm-dd").
  ExecResult Insert(TMyADO& db, const std::string& today) const;
  // Saves the fields over contact `id`, its addtime kept.
  RowChange Update(TMyADO& db, std::int64_t id, const std::string& today) const;

  // A stored birthday the picker can show: "yyyy-mm-dd" (month and day with
  // or without their leading zeros), optionally followed by a time.
  static std::optional<MemberDate> ParseDate(std::string_view text);
  static std::string FormatDate(const MemberDate& date);
};

}  // namespace velqa
