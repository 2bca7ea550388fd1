#include "core/model/Het.h"
