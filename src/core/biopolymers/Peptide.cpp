#include "core/biopolymers/Peptide.h"
