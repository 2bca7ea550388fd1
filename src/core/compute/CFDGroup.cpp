#include "core/compute/CFDGroup.h"
