#include "core/tools/Transition.h"
