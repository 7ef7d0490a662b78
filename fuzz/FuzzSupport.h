#pragma once

#include <cstdio>
#include <cstdlib>

namespace velqa::fuzz {

// A broken property is a finding: libFuzzer keeps the input that caused it.
inline void check(bool holds) {
  if (!holds) {
    std::fputs("property does not hold\n", stderr);
    std::abort();
  }
}

}  // namespace velqa::fuzz
