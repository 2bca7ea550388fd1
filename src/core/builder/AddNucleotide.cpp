// Building single and double nucleic-acid strands as helices.
#include "core/builder/AddNucleotide.h"

#include "core/builder/AddPeptide.h"
#include "core/builder/FragmentLibrary.h"
#include "core/builder/MakeLink.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Nucleotide.h"
#include "core/storage/MsgStack.h"
#include "platform/Assert.h"

#include <cmath>
#include <vector>

namespace {

constexpr const char* kSource = "AddNucleotide";
constexpr double kPi = 3.14159265358979323846;

// Offsets of the template index: RNA templates, then the B form.
constexpr int kRnaOffset = 12;
constexpr int kBFormOffset = 6;
constexpr int kBForm = 2;
constexpr int kLinker = 6;
// The 3' free valence; RNA templates carry the extra 2' oxygen before it.
constexpr size_t kFivePrimeValence = 0;
constexpr size_t kDnaThreePrimeValence = 16;
constexpr size_t kRnaThreePrimeValence = 17;
constexpr int kFirstRnaTemplate = 13;
// Linker atoms: phosphorus, two oxygens, then the free valences toward the
// 3' oxygen of the residue before and the 5' oxygen of the residue after.
constexpr size_t kLinkerValenceBefore = 3;
constexpr size_t kLinkerValenceAfter = 4;

constexpr int kBaseA = 1;
constexpr int kBaseG = 2;
constexpr int kBaseT = 3;
constexpr int kBaseC = 4;
constexpr int kBaseU = 5;

// A rigid motion p -> R p + t (R row-major), possibly with a reflection.
struct CFrame
{
    double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double t[3] = {0, 0, 0};
};

// a after b: (a . b)(p) = a(b(p)).
CFrame Compose(const CFrame& a, const CFrame& b)
{
    CFrame out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += a.r[3 * i + k] * b.r[3 * k + j];
            out.r[3 * i + j] = sum;
        }
        out.t[i] = a.t[i] + a.r[3 * i] * b.t[0] + a.r[3 * i + 1] * b.t[1] + a.r[3 * i + 2] * b.t[2];
    }
    return out;
}

// Placement P . translation(0, 0, -step rise) . rotation about z by
// -step twist degrees.
CFrame HelixFrame(const CFrame& placement, int step, double rise, double twist)
{
    CFrame turn;
    const double angle = -step * twist * kPi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    turn.r[0] = c;
    turn.r[1] = -s;
    turn.r[3] = s;
    turn.r[4] = c;
    turn.t[2] = -step * rise;
    return Compose(placement, turn);
}

// The frame turned half round the x axis: the partner strand's.
CFrame Flipped(const CFrame& frame)
{
    CFrame flip;
    flip.r[4] = -1.0;
    flip.r[8] = -1.0;
    return Compose(frame, flip);
}

void Apply(CFragment& fragment, const CFrame& frame)
{
    double m[16] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[4 * j + i] = frame.r[3 * i + j];
        m[12 + i] = frame.t[i];
    }
    m[15] = 1.0;
    fragment.Transform(m);
}

// Strand types: 0 DNA, 1 DNA single strand, 2 DNA with an RNA complement,
// 3 RNA, 4 RNA single strand, 5 RNA with a DNA complement.
bool FirstStrandIsRna(int strandType)
{
    return strandType >= 3;
}

bool HasComplement(int strandType)
{
    return strandType != 1 && strandType != 4;
}

bool ComplementIsRna(int strandType)
{
    return strandType == 2 || strandType == 3;
}

int ComplementaryBase(int base, bool rna)
{
    switch (base) {
    case kBaseA:
        return rna ? kBaseU : kBaseT;
    case kBaseG:
        return kBaseC;
    case kBaseC:
        return kBaseG;
    default: // T and U
        return kBaseA;
    }
}

CNucleotide* FirstNucleotide(const CFragment& fragment)
{
    for (const auto& pMeta : fragment.m_metas) {
        if (pMeta->IsClass(QV_NUCLEOTIDE))
            return static_cast<CNucleotide*>(pMeta.get());
    }
    return nullptr;
}

// A residue placed in the geometry: its free valences and its residue.
struct CPlaced
{
    CCenter* pFivePrime = nullptr;
    CCenter* pThreePrime = nullptr;
    CNucleotide* pResidue = nullptr;
};

// Builds the strands residue by residue; keeps the growing ends.
class CHelixBuilder
{
public:
    CHelixBuilder(CGeometry& geometry, CMsgStack& messages, int strandType, int helix)
        : m_geometry(geometry), m_messages(messages), m_strandType(strandType),
          m_bForm(helix == kBForm)
    {
    }

    // The templates every base of the list needs are in the library;
    // otherwise a warning.
    bool HasTemplates(const std::vector<int>& bases)
    {
        bool usable = Usable(LinkerIndex(), true);
        for (int base : bases) {
            if (!usable)
                break;
            const bool rna = ComplementIsRna(m_strandType);
            usable = base >= kBaseA && base <= kBaseU &&
                     Usable(TemplateIndex(base, FirstStrandIsRna(m_strandType)), false) &&
                     (!HasComplement(m_strandType) ||
                      Usable(TemplateIndex(ComplementaryBase(base, rna), rna), false));
        }
        if (!usable)
            m_messages.Add(kMsgWarning, "The nucleotide templates are not in the library.",
                           kSource, 0);
        return usable;
    }

    // Adds residue i of strand 1 and joins it to residue i - 1; false when
    // the join was refused.
    bool AddResidue(int i, int base, const CFrame& placement, double rise, double twist)
    {
        const CFrame frame = HelixFrame(placement, i, rise, twist);
        const CPlaced residue = Place(base, FirstStrandIsRna(m_strandType), 1, frame);
        if (i >= 1 && !Link(frame, residue.pResidue, m_previous.pThreePrime, residue.pFivePrime))
            return false;
        m_previous = residue;
        return true;
    }

    // Adds the partner of residue i to strand 2, which runs 5' to 3' from
    // the last pair to the first: the partners are added from the last step
    // down, each joined to the one added before it.  True without a
    // complement; false when the join was refused.
    bool AddPartner(int i, int last, int base, const CFrame& placement, double rise, double twist)
    {
        if (!HasComplement(m_strandType))
            return true;
        const bool rna = ComplementIsRna(m_strandType);
        const CFrame frame = Flipped(HelixFrame(placement, i, rise, twist));
        const CPlaced partner = Place(ComplementaryBase(base, rna), rna, 2, frame);
        if (i < last && !Link(frame, partner.pResidue, m_partner.pThreePrime, partner.pFivePrime))
            return false;
        m_partner = partner;
        return true;
    }

private:
    int TemplateIndex(int base, bool rna) const
    {
        return base + (rna ? kRnaOffset : 0) + (m_bForm ? kBFormOffset : 0);
    }

    int LinkerIndex() const { return kLinker + (m_bForm ? kBFormOffset : 0); }

    const CFragment* Template(int index) const
    {
        const auto& list = CFragmentLibrary::Instance().m_nucleotideTemplates;
        return index >= 1 && static_cast<size_t>(index) < list.size()
                   ? list[static_cast<size_t>(index)].get()
                   : nullptr;
    }

    bool Usable(int index, bool linker) const
    {
        const CFragment* pTemplate = Template(index);
        if (!pTemplate)
            return false;
        if (linker)
            return pTemplate->m_atoms.size() > kLinkerValenceAfter;
        const size_t threePrime =
            index >= kFirstRnaTemplate ? kRnaThreePrimeValence : kDnaThreePrimeValence;
        return pTemplate->m_atoms.size() > threePrime && FirstNucleotide(*pTemplate);
    }

    CPlaced Place(int base, bool rna, int strand, const CFrame& frame)
    {
        const int index = TemplateIndex(base, rna);
        CGeometry copy;
        static_cast<CFragment&>(copy).Assign(*Template(index));
        Apply(copy, frame);
        CPlaced placed;
        placed.pFivePrime = copy.m_atoms[kFivePrimeValence].get();
        placed.pThreePrime =
            copy.m_atoms[index >= kFirstRnaTemplate ? kRnaThreePrimeValence : kDnaThreePrimeValence]
                .get();
        placed.pResidue = FirstNucleotide(copy);
        placed.pResidue->m_chain = static_cast<int8_t>(strand);
        const std::string name = m_geometry.NewEntityName(QV_NUCLEOTIDE, base);
        AppendFragment(m_geometry, copy);
        placed.pResidue->m_name = name;
        return placed;
    }

    // A phosphate placed by the frame becomes the residue's and joins the
    // 3' end before it to the 5' end after it.
    bool Link(const CFrame& frame, CNucleotide* pOwner, CCenter* pThreePrime, CCenter* pFivePrime)
    {
        CGeometry linker;
        static_cast<CFragment&>(linker).Assign(*Template(LinkerIndex()));
        Apply(linker, frame);
        CCenter* pPhosphorus = linker.m_atoms[0].get();
        CCenter* pOxygen1 = linker.m_atoms[1].get();
        CCenter* pOxygen2 = linker.m_atoms[2].get();
        for (CCenter* pAtom : {pPhosphorus, pOxygen1, pOxygen2})
            pAtom->AddChild(pOwner);
        pOwner->m_phosphorus = pPhosphorus;
        pOwner->m_phosphateOxygen1 = pOxygen1;
        pOwner->m_phosphateOxygen2 = pOxygen2;
        CCenter* pBefore = linker.m_atoms[kLinkerValenceBefore].get();
        CCenter* pAfter = linker.m_atoms[kLinkerValenceAfter].get();
        AppendFragment(m_geometry, linker);
        return MakeLink(m_geometry, pThreePrime, pBefore, true, m_messages) != 0 &&
               MakeLink(m_geometry, pAfter, pFivePrime, true, m_messages) != 0;
    }

    CGeometry& m_geometry;
    CMsgStack& m_messages;
    int m_strandType;
    bool m_bForm;
    CPlaced m_previous;
    CPlaced m_partner;
};

// The base codes of a sequence text; false at the first token that is not
// one base symbol.
bool ParseBases(const std::string& text, std::vector<int>& bases)
{
    for (const std::string& token : SplitSequenceText(text)) {
        const int code = CNucleotide::BaseCode(token);
        if (code == 0)
            return false;
        bases.push_back(code);
    }
    return true;
}

} // namespace

uint64_t AddNucleotide(CGeometry& geometry, CCenter* pAttach, CEntity* pPoint,
                       const double* /*pPlace*/, int base, const std::string& sequence, int helix,
                       double rise, double twist, CMsgStack& messages)
{
    if (geometry.HasAtoms() || (pAttach && !pAttach->IsFreeValence()))
        return 0;
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    const int strandType = library.m_strandType;
    const uint64_t flags = static_cast<uint64_t>(geometry.SetSelectedLink(nullptr));
    geometry.ResetNameCounters();

    CFrame placement;
    if (!pAttach && pPoint)
        pPoint->GetPosition(placement.t);

    std::vector<int> bases;
    if (library.m_nucleotideSequenceMode != 0) {
        if (sequence.empty()) {
            FailureHook();
            return 0;
        }
        if (!ParseBases(sequence, bases)) {
            messages.Add(kMsgFailure, "Sequence Error: Unrecognized nucleic acid.", kSource, 0);
            return flags;
        }
    } else {
        bases.push_back(base);
    }
    CHelixBuilder builder(geometry, messages, strandType, helix);
    if (!builder.HasTemplates(bases))
        return flags;
    const int count = static_cast<int>(bases.size());
    for (int i = 0; i < count; ++i) {
        if (!builder.AddResidue(i, bases[static_cast<size_t>(i)], placement, rise, twist))
            return flags;
    }
    for (int i = count - 1; i >= 0; --i) {
        if (!builder.AddPartner(i, count - 1, bases[static_cast<size_t>(i)], placement, rise,
                                twist))
            return flags;
    }
    geometry.RenumberSegments();
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return flags | CHANGE_STRUCTURE;
}
