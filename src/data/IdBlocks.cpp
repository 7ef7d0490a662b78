/*
 * Splits id lists into blocks and runs one statement per block.
 */
#include "data/IdBlocks.h"

namespace velqa {

std::vector<std::span<const std::int64_t>> SplitIdBlocks(std::span<const std::int64_t> ids) {
  std::vector<std::span<const std::int64_t>> blocks;
  for (std::size_t at = 0; at < ids.size(); at += MaxIdsPerDelete)
    blocks.push_back(ids.subspan(at, std::min(MaxIdsPerDelete, ids.size() - at)));
  return blocks;
}

void ExecIdBlocks(TMyADO& db, const std::string& head, std::span<const std::int64_t> ids,
                  const SqlParams& leading) {
  SqlParams params;
  std::string sql;
  for (const auto block : SplitIdBlocks(ids)) {
    // Each block starts again from leading and head.
    params = leading;
    params.reserve(leading.size() + block.size());
    sql = head;
    sql.reserve(head.size() + 2 * block.size() + 1);
    for (std::size_t i = 0; i < block.size(); ++i) {
      sql += i == 0 ? "?" : ",?";
      params.emplace_back(block[i]);
    }
    sql += ")";
    db.ExecSQL(sql, params).throwIfFailed();
  }
}

}  // namespace velqa
