#include "core/model/Plane.h"
