#pragma once

#include "core/model/Entity.h"
#include "core/model/Link.h"

#include <cstdint>
#include <vector>

class CCenter;
class CEntity;
class CEntityArena;
class CFragment;
class CLink;
class CMeta;

// The stateless chemistry of SMILES reading: completion of a parsed
// connection table (hybrids, bond orders, hydrogens, double-bond marks),
// aromaticity perception, charge-separated groups and the 3-D placement.
// Every operation works on the fragment it is given; the class holds no data.
class CSmiles
{
public:
    // Bond code of a bond written without a symbol, while a text is completed.
    static constexpr int32_t kUnspecified = 7;
    // Direction marks of "\" and "/" (CLink::m_directionMark).
    static constexpr int32_t kMarkBackslash = 10;
    static constexpr int32_t kMarkSlash = 11;
    // On a double bond itself: the text it was read from left its geometry
    // open (no mark beside one of its atoms), so the placement chose one that
    // the written text does not repeat.  Saved with the molecule: the bond
    // record stores it as its open-geometry flag.
    static constexpr int32_t kOpenGeometry = CLink::kOpenGeometryMark;

    // Adds the bond A-B with a parsed code: 10 and 11 become single bonds
    // carrying that direction mark.  B may be null (an open ring closure).
    static CLink* AddBond(CFragment& fragment, CCenter* pAtomA, CCenter* pAtomB, int code);
    // Sets a parsed code on an existing bond (10 and 11 as in AddBond).
    static void SetBondCode(CLink& link, int code);
    // The bond in Q's bond list whose other atom is P; null when there is none.
    static CLink* LinkBetween(const CCenter* pAtomP, const CCenter* pAtomQ);

    // Ring entities for rings of up to 9 atoms: the smallest ring through each
    // bond not yet in one.  Answers the number made.
    static int PerceiveRings(CFragment& fragment);
    // The same, given FindBridges() of the fragment as it stands.
    static int PerceiveRings(CFragment& fragment, const std::vector<bool>& bridges);

    // Whether the bond lies in a ring of fewer than eight atoms, where a
    // double bond is always cis (rings perceived).
    static bool InSmallRing(const CLink& link);

    // Completion steps, in the order the reader runs them.
    static void AssignHybrids(CFragment& fragment);
    static void AssignAromaticSystems(CFragment& fragment);
    static void AssignIsolatedRings(CFragment& fragment);
    static void ResolveUnspecifiedBonds(CFragment& fragment);
    // Decides the code-7 bond between A (trigonal) and B: answers 16 (single),
    // 256 (double), 0x100000 (aromatic) or 0 (nothing decided).
    static int ResolveBond(CLink& link, CCenter& atomA, CCenter& atomB);
    static void SingleAtTetrahedral(CFragment& fragment);
    static bool ForceFirstUnspecified(CFragment& fragment);
    // Hydrogens for open valences and bracket counts; answers how many were
    // added by the valence rule.  Without `place` the same hydrogens are
    // added, each at its atom's position: the number an atom takes is the
    // one its valence asks for, never what room the templates found, and
    // none is named.
    static int AddHydrogens(CFragment& fragment, bool place = true);
    // Hydrogens of an atom written outside brackets: the smallest valence of
    // its element that fits its bonds; an aromatic atom (one with an aromatic
    // bond, or any when `aromatic`) counts each bond once and one more for
    // its share of the ring's double bonds when its lowest valence has room.
    // -1 for elements that are never written outside brackets.
    static int ImpliedHydrogenCount(const CCenter& atom, bool aromatic = false);
    // Adds the hydrogens ImpliedHydrogenCount asks for (the model's valence
    // rule where it agrees); answers how many.  New entities come from the
    // arena when one is given, else from the heap.
    static int AddImpliedHydrogens(CCenter& atom, CreatedEntities& created,
                                   CEntityArena* pArena = nullptr);
    // Adds exactly count hydrogens, whatever the atom's valence.
    static void AddWrittenHydrogens(CCenter& atom, int count, CreatedEntities& created,
                                    CEntityArena* pArena = nullptr);
    // Double-bond geometry from the "/" and "\" marks.  marksAtSecond lists
    // the ring closures whose mark was written at the closing digit (after
    // their second atom); every other mark follows its bond's first atom.
    // Answers how many double bonds of rings of eight or more atoms were
    // turned, whose rings RelaxPlacement then closes.  Such a bond turns its
    // second atom's other neighbours about it, or its first atom's with
    // turnFirstAtomSide.
    static int ApplyDoubleBondMarks(CFragment& fragment,
                                    const std::vector<const CLink*>& marksAtSecond = {},
                                    bool turnFirstAtomSide = false);
    // The double bonds outside rings of fewer than eight atoms (always cis)
    // placed on the other side than their marks ask for, the marks read as
    // ApplyDoubleBondMarks reads them.
    static std::vector<const CLink*>
    MisplacedDoubleBonds(const CFragment& fragment,
                         const std::vector<const CLink*>& marksAtSecond = {});
    // The double bonds of rings of fewer than eight atoms whose marks put the
    // ring's own bonds at them trans, which such rings cannot hold: they stay
    // cis, so the marks cannot be kept.
    static std::vector<const CLink*>
    UnkeptSmallRingMarks(const CFragment& fragment,
                         const std::vector<const CLink*>& marksAtSecond = {});

    // Atom predicates of the bond rules.
    static uint32_t ExtendedProfile(const CCenter& atom);
    static bool IsOpenAcceptor(const CCenter& atom);
    static bool IsOpenDonor(const CCenter& atom);

    // Aromaticity (4n + 2 rule over fused systems, then single rings);
    // answers the last single-ring result (false).  The bond frames follow
    // the new bond types unless the caller draws nothing of the fragment.
    static bool PerceiveAromaticity(CFragment& fragment, bool updateFrames = true);
    static void PerceiveFusedSystems(CFragment& fragment, bool updateFrames = true);
    static bool PerceiveSingleRings(CFragment& fragment, bool updateFrames = true);
    // Grows a ring system from a ring: the ring joins when the atom set is
    // empty or shares an atom with it, then every ring still at 0 is tried.
    // Iterative, so large sheets of fused rings cannot exhaust the stack.
    static bool GrowRingSystem(CFragment& fragment, CMeta& ring, std::vector<CCenter*>& atomSet,
                               int systemNumber);
    static bool HasExternalMultipleBond(const std::vector<CCenter*>& atomSet);
    // Nitro, isonitrile and N-oxide groups written with separated charges
    // lose them; nitro N-O bonds become aromatic.
    static void NormalizeChargeSeparatedGroups(CFragment& fragment);
    static void AssignImpliedCharges(CFragment& fragment);

    // 3-D placement from the connection table alone.
    static void PlaceFragment(CFragment& fragment);
    // Places each molecule of the fragment after the first beside the one
    // before it, clear of it.
    static void SeparateSegments(CFragment& fragment);
    // Every placement ends here before the user sees it (a SMILES text, a
    // converted drawing, new coordinates): atoms of one molecule that come
    // closer than their contact distance part (ClearContacts), then the
    // molecules are placed apart (SeparateSegments).
    static void FinishPlacement(CFragment& fragment);
    // Parts the atoms of one molecule that lie three or more bonds apart and
    // closer than ContactDistance, by a relaxation that keeps every bond
    // length, every configuration and, as far as the parting allows, the
    // bond angles; left as placed when no such relaxation clears a contact.
    // Each molecule of several parts on its own.  Answers whether the atoms
    // moved.
    static bool PartContacts(CFragment& fragment);
    // The least ratio of distance to ContactDistance over the pairs of atoms
    // of one molecule that are neither bonded nor bonded to one same atom;
    // infinity when there is no such pair.  Below 1 the molecule has atoms
    // in contact.  With a mask (one entry for each atom of the fragment's
    // list), only the pairs of atoms it gives count.
    static double WorstContact(const CFragment& fragment,
                               const std::vector<char>& atoms = std::vector<char>());
    // For each molecule (connected piece) of the fragment, a mask with an
    // entry for each atom of its list: 1 for the molecule's atoms.
    static std::vector<std::vector<char>> MoleculeMasks(const CFragment& fragment);
    // PartContacts, and where it leaves contacts (the relaxation refuses to
    // move atoms as far as two ethyls or two esters laid onto each other
    // need) TurnContactsApart and PartContacts again.
    static void ClearContacts(CFragment& fragment);
    // The van der Waals radius of an element, angstrom.
    static double VanDerWaalsRadius(int element);
    // The least distance of two atoms of the elements that are neither
    // bonded nor bonded to one same atom: kContactShare of the sum of their
    // van der Waals radii.
    static double ContactDistance(int elementA, int elementB);
    static constexpr double kContactShare = 0.75;
    static void RegenerateCoordinates(CFragment& fragment);
    // Sets the exocyclic bonds of ring atoms that lie far from where their
    // atom puts them (bisecting the outside angle of two ring bonds, away
    // from three), each on its side of the ring bonds with all beyond it.
    static void SetRingSubstituents(CFragment& fragment);
    // The substituent of a tetrahedral centre of three ring bonds that does
    // not lie inside the tetrahedron of its neighbours (a ring laid after it
    // took its corner) turns to the corner the ring bonds leave free, with
    // all beyond it, whichever side that is: for placements whose
    // configurations are set afterwards.
    static void FreeFusionCorners(CFragment& fragment);
    // Turns parts of a placed molecule about its single bonds that are no
    // ring bonds: each acyclic secondary amide and ester bond to the Z form
    // (carbonyl oxygen and the substituent of N or O on one side), as such
    // groups are found, then other bonds until no two atoms of it that are
    // neither bonded nor share a bonded neighbour lie crowded together, as
    // far as such turns can.
    static void TurnCrowdedSegments(CFragment& fragment);
    // The same turns for the pairs of atoms closer than their contact
    // distance (ContactDistance) rather than on top of each other, amide and
    // ester bonds kept as they are: no bond length, bond angle or
    // configuration changes.
    static void TurnContactsApart(CFragment& fragment);
    // Closes rings too large for a template, laid atom by atom, and (when
    // ringTurned) the rings ApplyDoubleBondMarks broke: the atoms move
    // towards their bond lengths (estimates for the broken bonds), bond
    // angles and apart, each centre and double bond keeping its
    // configuration.  Molecules of more than 600 atoms or with ligand
    // centres, and relaxations that would crowd atoms, are left as placed.
    // Answers whether the atoms moved.
    static bool RelaxPlacement(CFragment& fragment, bool ringTurned = false);
    // Depths for a flat drawing's atoms from its wedge codes.
    static void AssignWedgeDepths(CFragment& fragment);
    static void FaceMultiCentreRings(CFragment& fragment);
    // A unit vector normal to the atom's placed neighbours (see the placement).
    static void PlacedNeighbourNormal(const CCenter& atom, double inOut[3]);
};
