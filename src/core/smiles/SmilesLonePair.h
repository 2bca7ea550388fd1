#pragma once

#include <cstddef>
#include <cstdint>

// A marked centre of three bonds whose fourth place holds a lone pair
// (a sulfoxide, a sulfonium ion, a phosphine, a bridgehead amine) reads its
// "@" or "@@" with the lone pair among its neighbours.  Reader, drawing
// conversion and writer take both the centres and the lone pair's place
// from here, so that what one writes the others read alike.

// Bond profiles (CCenter::BondProfile) of such centres.
constexpr uint32_t kLonePairThreeSingle = 0x30;
constexpr uint32_t kLonePairOneDoubleTwoSingle = 0x120;

// Whether an atom of this element, charge and bond profile, without
// hydrogens, keeps its shape: a sulfoxide (or its imine), a sulfonium ion
// or a phosphine.  An amine inverts unless rings hold it, which the caller
// judges.
bool IsLonePairCentre(int element, int charge, uint32_t profile);

// Where the lone pair stands among the centre's neighbours in the order its
// text lists them (the preceding atom, the ring-closure digits in turn, the
// branches and the following atom): second, after the preceding atom or, on
// an atom that begins the text, after its first neighbour.  On a centre of
// three single bonds that carries exactly one ring-closure digit RDKit
// reads it first, and so does this program ("C[P@]1CCC[C@H]1C"); a double
// bond, or a second digit, leaves it second.  A drawing has no digits.
size_t LonePairPlace(uint32_t profile, size_t ringDigits);
