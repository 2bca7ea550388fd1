#pragma once

#include <cstdint>
#include <string>

class CExchange;
class CGeometry;

// A geometry's part of a molecule record in an exchange record file: the
// grouping record 1000 holding atoms (4), bonds (5), names (6), charges (7),
// energies and method (9, 15) and the dipole (10).

// Payload length of record 1000 as WriteExchangeMolecule writes it; pDipole
// is three values or null.
int32_t ExchangeMoleculeSize(const CGeometry& geometry, const double* pDipole);

// Writes record 1000 and sets every atom's serial index to its list
// position.  False when a write failed.
[[nodiscard]] bool WriteExchangeMolecule(CGeometry& geometry, CExchange& exchange,
                                         const double* pDipole);

// Reads the fields of a molecule record (its header already read) into an
// empty geometry: the path text into `name`, the 16 view values, the dipole
// (its first value NaN when the record has none).  Stops at the header of the
// next molecule, a graphics entry or the end of the data and reports its id
// (100 at the end) and, when asked, its length.  False on a bad marker, data ending before the
// atoms, or a record that does not fit the data: a length beyond the data, an atom count the data
// cannot hold, an element outside 0 to 111, a coordinate that is not a finite number, a bond to an
// atom outside the atom record or a bond type outside 0 to 7.
[[nodiscard]] bool ReadGeometryFromExchange(CGeometry& geometry, CExchange& exchange, int32_t& id,
                                            std::string& name, double view[16], double dipole[3],
                                            int32_t* pLength = nullptr);
