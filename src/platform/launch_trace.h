// Where a launch spends its time, for whoever tunes it: with SLOTS_LAUNCH_TRACE=1 in the
// environment each mark prints one line on stderr, the milliseconds since the first mark (the
// start of main) and the wall clock in microseconds (to line up with an outside stamp taken
// just before the program started). Without the variable a mark costs one branch.
#pragma once

namespace slots {

void LaunchMark(const char* what);

}  // namespace slots
