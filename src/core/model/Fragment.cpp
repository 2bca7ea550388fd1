#include "core/model/Fragment.h"
