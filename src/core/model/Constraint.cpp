#include "core/model/Constraint.h"
