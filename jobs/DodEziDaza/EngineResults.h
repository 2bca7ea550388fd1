#pragma once

// What an engine run leaves for the document, read from its own files: the
// MOPAC auxiliary file (AUX keyword) and the NWChem output.
#include <string>
#include <vector>

// The final orbitals of one spin (or of both, closed shell), lowest first.
struct COrbitals
{
    std::vector<double> m_energies;    // hartree
    std::vector<double> m_occupancies; // electrons in each
    std::vector<double> m_vectors;     // per orbital its coefficients over the atomic orbitals
};

struct CEngineResults
{
    // MOPAC: heat of formation in kcal/mol; NWChem: total energy in hartree;
    // a force field: its steric energy in kcal/mol.
    double m_energy = 0.0;
    bool m_energyIsHeatOfFormation = false;
    bool m_energyIsForceField = false;
    std::vector<double> m_charges;     // Mulliken (NWChem) or MOPAC atom charges
    std::vector<double> m_dipole;      // x, y, z in Debye; empty when not reported
    std::vector<double> m_coordinates; // final positions, Angstrom, 3 per atom; empty: unchanged
    std::vector<double> m_frequencies; // cm-1
    std::vector<double> m_modes;       // 3 per atom per mode: the atoms' displacements
    std::vector<double> m_intensities; // IR, km/mol, one per frequency; empty when not reported
    std::vector<std::string> m_modeLabels; // symmetry, one per frequency; empty when not reported
    COrbitals m_orbitals;                  // the only set, or the alpha set of an open shell
    COrbitals m_betaOrbitals;              // empty but for an open shell
};

// Reads a MOPAC ".aux" text of `atoms` atoms.  withGeometry: the run moved
// the atoms and their final places are wanted; withFrequencies: the run's
// last data set had FORCE and its vibrations (with their IR intensities) are
// wanted.  The other results are those of the first data set, the one run in
// the document's frame.  False with the reason in error for a text that lacks
// a result or ends early.
bool ReadMopacAux(const std::string& text, int atoms, bool withGeometry, bool withFrequencies,
                  CEngineResults& results, std::string& error);

// Adds the final orbitals of a MOPAC ".aux" text of a run with VECTORS: one
// set, or an alpha and a beta set for an open shell, their energies turned
// from the engine's eV into hartree.  False with the reason in error when they
// are missing or incomplete.
bool ReadMopacOrbitals(const std::string& text, CEngineResults& results, std::string& error);

// Reads an NWChem output text: the last total energy of the method, the
// final geometry when withGeometry (the optimisation must have converged),
// the Mulliken charges (adding up to `charge`) and dipole of the property step and the projected
// frequencies with their IR intensities when the run had a frequency step.
bool ReadNwchemOutput(const std::string& text, const std::string& method, int atoms, int charge,
                      bool withGeometry, bool withFrequencies, CEngineResults& results,
                      std::string& error);

// Adds the final orbitals of an NWChem output whose SCF or DFT module printed
// the analysis of its final vectors: one set, or an alpha and a beta set for
// an open shell (energies in hartree, as printed).  Vectors an analysis leaves
// out below those it prints come from the module's eigenvalue table.  False
// with the reason in error when they are missing or incomplete.
bool ReadNwchemOrbitals(const std::string& text, CEngineResults& results, std::string& error);
