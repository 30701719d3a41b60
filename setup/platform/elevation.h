// Whether this process holds an administrator's full rights.
#pragma once

namespace setup::platform {

// True when the process token is elevated (UAC's full token, or an
// administrator where UAC is off). Also true when Windows cannot tell: the
// callers use it to hold back what an administrator should not start.
bool ProcessIsElevated();

}  // namespace setup::platform
