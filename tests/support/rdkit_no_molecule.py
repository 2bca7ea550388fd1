"""RDKit's word on a configuration no molecule has.

A drawing or a text may give the two bridgeheads of a small bicycle each the
configuration of another enantiomer of the cage: no 3-D molecule has it, and
the placement must name the centres it leaves the other way round.  The
cross-checks accept such a naming only when RDKit confirms it: RDKit builds
no conformer with the configurations asked for, yet builds one at once with
the named centres inverted.  RDKit's builder may hand back a conformer of
another isomer without saying so, or one with a bridgehead pushed through
its ring neighbours that a force field turns back at once: a conformer
counts only when RDKit reads the configurations asked for back from its
coordinates after a force field has relaxed them.
"""

from rdkit import Chem
from rdkit.Chem import AllChem

# RDKit's tries at building the molecule as asked before it is taken for
# none; the molecule with the named centres inverted gets RDKit's own number.
TRIES = 50
SEED = 146
# Force-field steps a conformer is relaxed by before it is judged.
RELAXATION_STEPS = 500

_INVERSE = {Chem.ChiralType.CHI_TETRAHEDRAL_CW: Chem.ChiralType.CHI_TETRAHEDRAL_CCW,
            Chem.ChiralType.CHI_TETRAHEDRAL_CCW: Chem.ChiralType.CHI_TETRAHEDRAL_CW}


def _labels(mol):
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    return {atom.GetIdx(): atom.GetProp("_CIPCode") for atom in mol.GetAtoms()
            if atom.HasProp("_CIPCode")}


def builds(mol, tries=0):
    """Whether RDKit builds a conformer of the molecule with its centres'
    configurations (tries 0: RDKit's own number of tries)."""
    wanted = _labels(Chem.Mol(mol))
    with_hydrogens = Chem.AddHs(mol)
    params = AllChem.ETKDGv3()
    params.randomSeed = SEED
    params.maxIterations = tries
    if AllChem.EmbedMolecule(with_hydrogens, params) < 0:
        return False
    if AllChem.MMFFHasAllMoleculeParams(with_hydrogens):
        AllChem.MMFFOptimizeMolecule(with_hydrogens, maxIters=RELAXATION_STEPS)
    else:
        AllChem.UFFOptimizeMolecule(with_hydrogens, maxIters=RELAXATION_STEPS)
    Chem.AssignStereochemistryFrom3D(with_hydrogens)
    got = {atom.GetIdx(): atom.GetProp("_CIPCode") for atom in with_hydrogens.GetAtoms()
           if atom.HasProp("_CIPCode")}
    return all(got.get(index) == label for index, label in wanted.items())


_CONFIRMED = {}


def confirms_no_molecule(mol, named):
    """Whether RDKit confirms that the molecule's configurations fit no
    molecule and that inverting the named centres (atom indices) mends
    them."""
    key = Chem.MolToSmiles(mol)
    if key not in _CONFIRMED:
        _CONFIRMED[key] = not builds(mol, TRIES)
    if not _CONFIRMED[key] or not named:
        return False
    inverted = Chem.Mol(mol)
    for index in named:
        atom = inverted.GetAtomWithIdx(index)
        if atom.GetChiralTag() not in _INVERSE:
            return False
        atom.SetChiralTag(_INVERSE[atom.GetChiralTag()])
    return builds(inverted)


def atom_names(mol):
    """The names the program gives the atoms of a text: the element and its
    count among the atoms of that element so far (C1, C2, N1)."""
    counts, names = {}, []
    for atom in mol.GetAtoms():
        counts[atom.GetSymbol()] = counts.get(atom.GetSymbol(), 0) + 1
        names.append(f"{atom.GetSymbol()}{counts[atom.GetSymbol()]}")
    return names
