#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/MyADO.h"

namespace velqa {

// The most ids one statement with an id list carries.
inline constexpr std::size_t MaxIdsPerDelete = 10000;

// The blocks of an id list, in list order: fewer than MaxIdsPerDelete ids make
// one block; otherwise every full block of MaxIdsPerDelete, then the rest.
std::vector<std::span<const std::int64_t>> SplitIdBlocks(std::span<const std::int64_t> ids);

// Runs `head` + "?,?,...,?)" once per block of `ids`, with `leading` bound
// before the block's ids (as in "update member set lb=? where id in (").
// Raises DatabaseError at the first failing block. Call it inside one
// TMyADO::Transaction, so that a failure leaves every row as it was.
void ExecIdBlocks(TMyADO& db, const std::string& head, std::span<const std::int64_t> ids,
                  const SqlParams& leading = {});

}  // namespace velqa
