#include "platform/Cp936.h"
#include "sending/SendList.h"
