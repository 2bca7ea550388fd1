#include "core/compute/CFD.h"
