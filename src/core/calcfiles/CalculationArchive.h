#pragma once

class CFileHandle;
class CGeometry;
class CMsgStack;
class CPropertyArchive;
class CStream;

// The results the job programs leave in a molecule entry: the "Archive" text
// (final geometry in Bohr, energies, wave-function and Hessian choices) and
// the property archive (per-atom charges and shifts, vibrational modes).

// Reads an archive text into an existing geometry.  True also for an empty
// text.  False with a message (source "ReadArchiveGeom") for a truncated
// header or GEOMETRY section, an atom count or atomic numbers that do not
// match; a GEOMETRY section is applied only when it was read whole.
bool ReadArchive(CGeometry& geometry, CStream& stream, CMsgStack& messages);
// Clears the calculation option texts, then reads the entry's "Archive";
// true when there is none.
bool ReloadArchive(CGeometry& geometry, CFileHandle* pHandle, CMsgStack& messages);
// Builds the atoms of an empty geometry from the GEOMETRY blocks of an
// archive text and bonds them by distance.
void ReadArchiveGeom(CGeometry& geometry, CStream& stream);
// Reads the sections of a text property archive (PROP entries, DIPOLE,
// CHELP, MULLIKEN, NPA, VIBFREQ) into the archive, then applies it.
void ReadPropertyArchiveSections(CGeometry& geometry, CStream& stream, CPropertyArchive& archive);
// Gives the atoms their charges and NMR shifts and rebuilds the mode list
// from the archive's keys; keys of the wrong shape are skipped.
void ApplyPropertyArchive(CGeometry& geometry, const CPropertyArchive& archive);
