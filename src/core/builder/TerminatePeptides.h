#pragma once

class CCenter;
class CGeometry;
class CLink;

// Capping the open ends of built peptide chains.  Every complete amino-acid
// residue whose nitrogen or carbonyl carbon still carries a free valence
// (besides two other neighbours) is capped by the choices: C terminus 0 a
// carboxylate, 1 a carboxylic acid; N terminus 0 an ammonium, 1 an amine;
// any other value leaves those ends open.  The carboxylate's new oxygen
// gets the formal charge -1 and the ammonium nitrogen +1.  The
// geometry is marked structure-modified when anything was capped.  Answers
// the number of group entities looked at.
int TerminatePeptides(CGeometry& geometry, int cTerminus, int nTerminus);

// One chain end: the backbone atom X, its free valence F with F's bond,
// and X's first two other neighbours with their bonds.
struct CChainEnd
{
    CCenter* pAtom = nullptr;
    CCenter* pValence = nullptr;
    CLink* pValenceLink = nullptr;
    CCenter* pNeighbours[2] = {nullptr, nullptr};
    CLink* pNeighbourLinks[2] = {nullptr, nullptr};
};

// The cappers; each answers whether it changed anything.  The carboxyl
// cappers need a terminal oxygen among the two neighbours.
bool TerminateCO2Minus(CGeometry& geometry, const CChainEnd& end);
bool TerminateCO2H(CGeometry& geometry, const CChainEnd& end);
bool TerminateNH2(CGeometry& geometry, const CChainEnd& end);
bool TerminateNH3Plus(CGeometry& geometry, const CChainEnd& end);
