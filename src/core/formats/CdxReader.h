#pragma once

class CFragment;
class CStream;

// Reads the atoms and bonds of a binary CDX document into a fragment: nodes
// with element, isotope, charge and 2D position, bonds with order, wedge
// display and end atoms; everything else is skipped by its structure.
// Positions are scaled from CDX units by 0.000001.  True when the document
// ended with its final tag 0; on false the fragment keeps what was read,
// unscaled.  A wrong header, a short read, a listed property of the wrong
// length, an element number outside 0..111 or objects nested deeper than 256
// levels give false.
bool ReadCDX(CStream& in, CFragment& fragment);

// Multiplies every atom position by 0.000001.
void ScaleCDXCoordinates(CFragment& fragment);
