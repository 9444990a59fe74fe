#pragma once

#include <string_view>

// Equal texts when only the case of the ASCII letters differs; every other
// byte, letters with diacritics included, must match.
bool SameAsciiText(std::string_view a, std::string_view b);
