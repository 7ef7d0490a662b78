#include <string>
#include "platform/Cp936.h"
