#include "core/biopolymers/Nucleotide.h"
