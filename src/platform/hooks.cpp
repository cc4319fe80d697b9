// The machine's hooks onto the computer it runs on, empty until the host fills them.
#include "platform/hooks.h"

TMachineHooks gMachineHooks;
