#include "core/model/Cycle.h"
