// Whether a token is elevated, read one way by the Windows-side tests and by the link recorder
// that they start (tests/app/link_recorder.cpp, a program of its own that links no support).
#pragma once

#include <windows.h>

namespace kwtest {

// Whether `token` is elevated (TokenElevation): 1 or 0; -1 when it cannot be read.
inline int TokenElevated(HANDLE token) {
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  return read ? static_cast<int>(elevation.TokenIsElevated != 0) : -1;
}

}  // namespace kwtest
