/*
 * Gives transports a default Wait that sleeps the whole time.
 */
#include "toolkit/net.h"

#include "toolkit/platform.h"

namespace tk {

void Transport::Wait(uint64_t micros) {
  platform::SleepMicros(micros);
}

}  // namespace tk
