#include "core/biopolymers/Residue.h"
