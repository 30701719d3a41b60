// Where the "open" recorder writes what it was asked to open: a fixed place in
// the test's Wine prefix, known to the recorder and to the tests.
#pragma once

namespace e2e {

inline constexpr wchar_t kOpenLogFolder[] = L"C:\\zemrid-e2e";
inline constexpr wchar_t kOpenLogFile[] = L"C:\\zemrid-e2e\\opened.txt";

}  // namespace e2e
