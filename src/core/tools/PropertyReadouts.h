#pragma once

#include "core/model/HitTest.h"

#include <cstdint>

class CGeometry;
class CPickStack;
class CPropertyArchive;
class CStatusMessage;

// The status functions of the conformer tool (fold values and NOE
// constraints) and of the readout modes (atom charge, dipole, energy).

// The atom hit becomes the only pick; 0 on a miss.
uint64_t ChargePick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
// The fold value of a picked bond or atom, or the NOE constraint of two atoms.
void FoldStatus(CStatusMessage& status, CPickStack& stack);
// "Charge = " and the picked atom's charge in electrons.
void ChargeStatus(CStatusMessage& status, const CPickStack& stack);
// "Dipole = " and the length of the archive's "DIPOLE_VEC" in debyes.
void DipoleStatus(const CPropertyArchive& archive, CStatusMessage& status);
// "Energy = " and the energy in hartrees chosen from the geometry's list.
void EnergyStatus(const CGeometry& geometry, CStatusMessage& status);
