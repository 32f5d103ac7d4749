// Table cases with a name print as that name, so that test lists, ctest's
// test names and failures say which case ran instead of the case's bytes.
// Bring it into the namespace of a test's cases with
// `using test_support::PrintTo;`.
#pragma once

#include <ostream>
#include <string_view>

namespace test_support {

template <class Case>
requires requires(const Case& c) { std::string_view(c.name); }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace test_support
