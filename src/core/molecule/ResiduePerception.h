#pragma once

class CFragment;

// Residue perception: every occurrence of one of the builder's residue
// templates in the fragment whose atoms carry no residue of that kind yet
// gets a residue entity (a copy of the template's model residue, named by
// default and made a child of its matched atoms).  Both answer the number of
// residues created.
int GrowPeptides(CFragment& fragment);
int GrowNucleotides(CFragment& fragment);
