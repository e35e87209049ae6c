/*
 * Hands the object to a delayed Destroy when the component starts.
 */
#include "effects/delay_destroy.h"

namespace slots {

void DelayDestroy::Start() { Destroy(object(), delayTime); }

}  // namespace slots
