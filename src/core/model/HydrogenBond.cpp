#include "core/model/HydrogenBond.h"
