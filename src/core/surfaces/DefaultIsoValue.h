#pragma once

#include <string>

// The iso value a surface request starts with: its "VALUE=" when it names
// one, else the default of the surface kind, found by substring tests on the
// upper-cased request "Surface=" + text in this order: a van der Waals
// ("SURFACE=VDW") or SASA surface 0; ionization 20; density or spin 0.002;
// potential or ELPOT -20; the orbitals (HOMO, LUMO, SOMO with their a and b
// forms) 0.032; anything else 0.
float DefaultIsoValue(const std::string& surfaceText);
