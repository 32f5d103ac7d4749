// Table cases with a name print as that name, so that test lists, ctest's
// test names and failures say which case ran instead of the case's bytes.
// Bring it into the namespace of a test's cases with
// `using test_support::PrintTo;`.
#pragma once

#include <ostream>
#include <string_view>
#include <type_traits>

namespace test_support {

template <class Case>
concept NamedCase = std::is_convertible_v<decltype(Case::name), std::string_view>;

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace test_support
