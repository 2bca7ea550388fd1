#include "gui/databases/PharmaExtraction.h"

#include "core/model/CFD.h"
#include "core/model/Center.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/StringHelpers.h"
#include "gui/databases/PharmaOptionsDialog.h"
#include "gui/databases/PharmaProgressDialog.h"
#include "gui/document/QuorDoc.h"

#include "PreferencesGuard.h"
#include "TextStream.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kHydrogenBondCentre = 0x800C0011;
constexpr uint32_t kExcludedVolume = 0xC0000000;
constexpr uint32_t kFeatureDisplayHi = 0x400000;
constexpr uint32_t kExcludedDisplayHi = 0x1000000;
constexpr uint32_t kRibbonsHi = 0x4;
constexpr int kResidues = 4;
constexpr int kComplexAtoms = 4 * kResidues + 2 * 4;
// Group-list positions: the four residues, then the ligands.
constexpr int kFirstLigand = kResidues;

std::string AtomLine(const char* record, int serial, const char* name, const char* residue,
                     int number, double x, double y, const char* element)
{
    std::string line;
    FormatString(line, "%-6s%5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                 record, serial, name, residue, number, x, y, 0.0, element);
    return line;
}

double LigandOxygenX(int ligand)
{
    return 3.8 * (ligand + 1) + 2.5;
}

// A glycine chain of four residues along x and four methanols: ligand k's
// oxygen lies 2.9 A from the carbonyl oxygen of residue k + 1 and more than
// 4 A from every other receptor atom.  The fourth methanol sits far out.
std::string ComplexPdb(const std::string& moreAtoms = {})
{
    std::string text = "HET    MOH  A  10       2\n";
    int serial = 1;
    for (int r = 1; r <= kResidues; ++r) {
        const double x = 3.8 * r;
        text += AtomLine("ATOM", serial++, "N", "GLY", r, x, 0, "N");
        text += AtomLine("ATOM", serial++, "CA", "GLY", r, x + 1.45, 0.3, "C");
        text += AtomLine("ATOM", serial++, "C", "GLY", r, x + 2.5, -0.3, "C");
        text += AtomLine("ATOM", serial++, "O", "GLY", r, x + 2.5, -1.5, "O");
    }
    for (int k = 0; k < 4; ++k) {
        const double x = k < 3 ? LigandOxygenX(k) : 60.0;
        text += AtomLine("HETATM", serial++, "O1", "MOH", 10 + k, x, -4.4, "O");
        text += AtomLine("HETATM", serial++, "C1", "MOH", 10 + k, x, -5.8, "C");
    }
    return text + moreAtoms + "END\n";
}

std::vector<const CCFD*> Features(const CMolecule& molecule)
{
    std::vector<const CCFD*> features;
    for (int i = 0; i < molecule.NumberOfMetas(); ++i)
        if (molecule.GetMeta(i)->IsClass(QV_CFD))
            features.push_back(static_cast<const CCFD*>(molecule.GetMeta(i)));
    return features;
}

// Atoms other than the free valences that cutting a bond leaves behind.
int RealAtoms(const CMolecule& molecule)
{
    int count = 0;
    for (int a = 0; a < molecule.NumberOfAtoms(); ++a)
        count += molecule.GetAtom(a)->IsFreeValence() ? 0 : 1;
    return count;
}

int CountKind(const CMolecule& molecule, uint32_t kind)
{
    int count = 0;
    for (const CCFD* pFeature : Features(molecule))
        count += pFeature->m_kind == kind ? 1 : 0;
    return count;
}

class PharmaExtractionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGeometryServices();
        CTextStream stream(ComplexPdb());
        CMsgStack messages;
        ASSERT_EQ(m_complex.ReadPDB(stream.Stream(), 1, messages), 1);
        ASSERT_EQ(m_complex.NumberOfAtoms(), kComplexAtoms);
        for (int k = 0; k < 4; ++k)
            ASSERT_TRUE(m_complex.GetMeta(kFirstLigand + k)->IsClass(QV_HET)) << k;
    }

    CPreferencesGuard m_preferences;
    CMolecule m_complex{"", "complex"};
};
} // namespace

TEST_F(PharmaExtractionTest, TheOptionsDecideWhatAModelKeeps)
{
    struct Case
    {
        const char* what;
        uint32_t options;
        int atoms;
        int centres;
        int excluded;
        bool featureDisplay;
    };
    // The ligand (2 atoms), its partner residue (4) with the previous
    // residue's carbonyl carbon and oxygen and the next one's nitrogen (3).
    const Case cases[] = {
        {"centres only", 0x2, 0, 1, 0, true},
        {"ligand without features", 0x4, 2, 0, 0, false},
        {"ligand and environment", 0x4 | 0x8 | 0x2, 2 + 4 + 3, 1, 0, true},
        {"ligand with hydrogens", 0x4 | 0x40, 2 + 4, 0, 0, false},
        {"whole complex", 0x20 | 0x2, kComplexAtoms, 1, 0, true},
        {"whole complex whatever else", 0x20 | 0x4 | 0x8, kComplexAtoms, 0, 0, false},
        {"excluded volumes", 0x10 | 0x2, 0, 1, 1, true},
        {"excluded volumes alone", 0x10, 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetPreferences().m_pharmaOptions = c.options;
        std::unique_ptr<CMolecule> pModel =
            BuildLigandModel(m_complex, kFirstLigand + 1, c.options);
        EXPECT_EQ(RealAtoms(*pModel), c.atoms);
        EXPECT_EQ(CountKind(*pModel, kHydrogenBondCentre), c.centres);
        EXPECT_GE(CountKind(*pModel, kExcludedVolume), c.excluded);
        if (c.excluded == 0)
            EXPECT_EQ(CountKind(*pModel, kExcludedVolume), 0);
        EXPECT_EQ(static_cast<int>(Features(*pModel).size()),
                  CountKind(*pModel, kHydrogenBondCentre) + CountKind(*pModel, kExcludedVolume));
        EXPECT_EQ(pModel->TestModelBits(0, kFeatureDisplayHi) != 0, c.featureDisplay);
        EXPECT_EQ(pModel->TestModelBits(0, kExcludedDisplayHi) != 0,
                  c.featureDisplay && (c.options & 0x10) != 0);
        EXPECT_EQ(pModel->TestModelBits(0, kRibbonsHi), 0u);
        EXPECT_EQ(pModel->GetMode(), MODE_VIEW);
        // Hydrogens grown afterwards recentre the view without moving the picture.
        if (!(c.options & (0x20 | 0x40)))
            EXPECT_EQ(pModel->m_translation, (std::array<double, 3>{0, 0, 0}));
    }
}

TEST_F(PharmaExtractionTest, FeaturesSitAtTheirLigandAndEnvironmentAtomsAreTubes)
{
    GetPreferences().m_pharmaOptions = 0x8 | 0x2;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::unique_ptr<CMolecule> pModel =
            BuildLigandModel(m_complex, kFirstLigand + k, 0x8 | 0x2);
        const std::vector<const CCFD*> features = Features(*pModel);
        ASSERT_EQ(features.size(), 1u);
        double p[3];
        features[0]->GetPosition(p);
        EXPECT_NEAR(p[0], LigandOxygenX(k), 1.0);
        ASSERT_EQ(RealAtoms(*pModel), 4 + (k == 0 ? 1 : 3));
        for (int a = 0; a < pModel->NumberOfAtoms(); ++a)
            if (!pModel->GetAtom(a)->IsFreeValence())
                EXPECT_EQ(pModel->GetAtom(a)->GetModel() & SET_MODELMASK, 0x4u) << a;
    }
}

TEST_F(PharmaExtractionTest, ALigandWithoutPartnersOrAtomsKeepsNoFeatures)
{
    // The far methanol has no receptor partner.
    std::unique_ptr<CMolecule> pFar = BuildLigandModel(m_complex, kFirstLigand + 3, 0x2 | 0x20);
    EXPECT_EQ(pFar->NumberOfAtoms(), kComplexAtoms);
    EXPECT_TRUE(Features(*pFar).empty());
    EXPECT_EQ(pFar->TestModelBits(0, kFeatureDisplayHi), 0u);

    m_complex.m_geometry.m_metas.push_back(
        std::make_unique<CHet>("EMP20", 1, 20, "EMP", ' ', "EMP"));
    const int empty = m_complex.NumberOfMetas() - 1;
    for (int position : {empty, 0, 99}) {
        SCOPED_TRACE(position);
        std::unique_ptr<CMolecule> pModel = BuildLigandModel(m_complex, position, 0x2);
        EXPECT_EQ(pModel->NumberOfAtoms(), kComplexAtoms);
        EXPECT_TRUE(Features(*pModel).empty());
    }
}

namespace {
// The names of the bonds that end in a free valence, in list order.
std::vector<std::string> CutBondNames(const CMolecule& molecule)
{
    std::vector<std::string> names;
    for (const auto& pLink : molecule.m_geometry.m_links)
        if (pLink->AtomA()->IsFreeValence() || pLink->AtomB()->IsFreeValence())
            names.push_back(pLink->m_name);
    return names;
}

// Each feature's kind, name and place, to compare two models by.
std::vector<std::string> FeatureTexts(const CMolecule& molecule)
{
    std::vector<std::string> texts;
    for (const CCFD* pFeature : Features(molecule)) {
        double p[3];
        pFeature->GetPosition(p);
        std::string text;
        FormatString(text, "%08x %s %.6f %.6f %.6f", pFeature->m_kind, pFeature->m_name.c_str(),
                     p[0], p[1], p[2]);
        texts.push_back(text);
    }
    return texts;
}

// Bonds the carbon of the methanol at group position `ligand` to the alpha
// carbon of residue `residue` (from 0): a ligand bonded to its receptor.
void BondToReceptor(CMolecule& complex, int ligand, int residue)
{
    auto* pCarbon = static_cast<CCenter*>(complex.GetMeta(ligand)->Parents()[1]);
    auto* pAlpha = static_cast<CCenter*>(complex.GetMeta(residue)->Parents()[1]);
    ASSERT_EQ(pCarbon->GetName(), "MOH" + std::to_string(ligand - kFirstLigand + 10) + "\\C1");
    ASSERT_EQ(pAlpha->GetName(), "GLY" + std::to_string(residue + 1) + "\\CA");
    (void)complex.m_geometry.AddLink(pCarbon, pAlpha, 1);
}

// A fifth methanol (group position kFirstLigand + 4) whose oxygen lies 2.9 A
// from the carbonyl oxygen of the last residue and more than 6 A from every
// atom of the residue before it: that residue is no part of the site, though
// the environment keeps its carbonyl carbon and oxygen.
std::string LigandBesideTheChainEnd()
{
    return AtomLine("HETATM", 25, "O1", "MOH", 14, 20.2, -3.05, "O") +
           AtomLine("HETATM", 26, "C1", "MOH", 14, 20.2, -4.45, "C");
}
} // namespace

// A model is cut from the part of the complex around its ligand: what it
// keeps, the free valences its cut bonds leave and their names must be those
// of a model cut from the whole complex.
TEST_F(PharmaExtractionTest, AModelCutFromTheComplexKeepsItsLigandsBondsAndResidues)
{
    struct Case
    {
        const char* what;
        int ligand;
        uint32_t options;
        bool bonded; // the ligand's carbon bonded to the alpha carbon of its partner residue
        bool picked; // every atom of the complex picked, as a user picks before extracting
        int atoms;
        int freeValences;
        std::string moreAtoms = {}; // added to the complex
    };
    const Case cases[] = {
        {"first of four ligands of one name", 0, 0x4 | 0x8 | 0x2, false, false, 2 + 4 + 1, 1},
        {"last group of the atom list", 3, 0x4, false, false, 2, 0},
        {"ligand bonded to its receptor", 1, 0x4, true, false, 2, 1},
        {"bonded ligand with its environment", 1, 0x4 | 0x8 | 0x2, true, false, 2 + 4 + 3, 3},
        {"environment of a bonded ligand alone", 1, 0x8 | 0x2, true, false, 4 + 3, 2},
        {"complex with every atom picked", 1, 0x4 | 0x8 | 0x2, false, true, 2 + 4 + 3, 2},
        // The carbonyl carbon and oxygen of residue 3, one free valence where
        // its alpha carbon was.
        {"environment whose residue before lies outside the site", 4, 0x4 | 0x8 | 0x2, false, false,
         2 + 4 + 2, 1, LigandBesideTheChainEnd()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMolecule complex("", "complex");
        if (c.moreAtoms.empty()) {
            complex.CopyGeometry(m_complex);
        } else {
            CTextStream stream(ComplexPdb(c.moreAtoms));
            CMsgStack messages;
            ASSERT_EQ(complex.ReadPDB(stream.Stream(), 1, messages), 1);
            ASSERT_TRUE(complex.GetMeta(kFirstLigand + c.ligand)->IsClass(QV_HET));
        }
        if (c.bonded)
            BondToReceptor(complex, kFirstLigand + c.ligand, c.ligand + 1);
        if (c.picked) {
            std::vector<CEntity*> atoms;
            for (const auto& pAtom : complex.m_geometry.m_atoms)
                atoms.push_back(pAtom.get());
            (void)complex.SetPicks(atoms);
        }
        GetPreferences().m_pharmaOptions = c.options;
        std::unique_ptr<CMolecule> pModel =
            BuildLigandModel(complex, kFirstLigand + c.ligand, c.options);
        EXPECT_EQ(RealAtoms(*pModel), c.atoms);
        EXPECT_EQ(pModel->NumberOfAtoms() - RealAtoms(*pModel), c.freeValences);
        if (c.options & 0x4) {
            const CEntity* pHet = nullptr;
            for (int i = 0; i < pModel->NumberOfMetas(); ++i)
                if (pModel->GetMeta(i)->IsClass(QV_HET))
                    pHet = pModel->GetMeta(i);
            ASSERT_NE(pHet, nullptr);
            EXPECT_EQ(pHet->m_name, complex.GetMeta(kFirstLigand + c.ligand)->m_name);
            EXPECT_EQ(pHet->NumberOfParents(), 2u);
        }
    }
}

// The cut bonds take the first numbers no name of the whole complex uses,
// however its names lie: one run, runs with gaps, one name many times.
TEST_F(PharmaExtractionTest, CutBondsAreNamedAmongTheWholeComplexsNames)
{
    const size_t bonds = m_complex.m_geometry.m_links.size();
    const auto numbered = [](size_t n) { return "Bond" + std::to_string(n); };
    struct Case
    {
        const char* what;
        std::function<std::string(size_t)> name; // of the bond at list position i
        std::vector<std::string> cut;
    };
    const Case cases[] = {
        {"one run", [&](size_t i) { return numbered(i + 1); },
         {numbered(bonds + 1), numbered(bonds + 2)}},
        {"a gap in the run", [&](size_t i) { return i == 2 ? "Bridge" : numbered(i + 1); },
         {"Bond3", numbered(bonds + 1)}},
        {"a gap of two at the start", [&](size_t i) { return numbered(i + 3); },
         {"Bond1", "Bond2"}},
        {"one name many times", [](size_t) { return std::string("Bond1"); }, {"Bond2", "Bond3"}},
        {"a name twice before a gap",
         [&](size_t i) {
             const int numbers[] = {1, 2, 2, 4, 5, 6, 7};
             return i < 7 ? numbered(static_cast<size_t>(numbers[i])) : "Link";
         },
         {"Bond3", "Bond8"}},
        {"even numbers", [&](size_t i) { return numbered(2 * (i + 1)); }, {"Bond1", "Bond3"}},
    };
    GetPreferences().m_pharmaOptions = 0x4 | 0x8 | 0x2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMolecule complex("", "complex");
        complex.CopyGeometry(m_complex);
        for (size_t i = 0; i < bonds; ++i)
            complex.m_geometry.m_links[i]->m_name = c.name(i);
        std::unique_ptr<CMolecule> pModel =
            BuildLigandModel(complex, kFirstLigand + 1, 0x4 | 0x8 | 0x2);
        EXPECT_EQ(CutBondNames(*pModel), c.cut);
    }
}

// A bond to a ring centroid (as metal-ring bonds are drawn) is cut like any
// other: the free valence points where the bond pointed, at the centre of the
// ring, even when the ring lies beyond the part of the complex kept.
TEST_F(PharmaExtractionTest, AFreeValenceLeftByACutBondToARingCentroidPointsAtTheRing)
{
    // The centroid of a ring of six carbons 2.2 A above the nitrogen of
    // residue 2 (the second ligand's partner) and more than 6 A from that
    // ligand, bonded to the nitrogen; the centroid's own stored position is the
    // origin.
    CGeometry& g = m_complex.m_geometry;
    auto* pNitrogen = static_cast<CCenter*>(m_complex.GetMeta(1)->Parents()[0]);
    ASSERT_EQ(pNitrogen->GetName(), "GLY2\\N");
    double n[3];
    pNitrogen->GetPosition(n);
    CCenter* pCentroid = g.AddAtom(0, CCenter::kCentroidHybrid, 0, 0, 0, 0);
    for (int i = 0; i < 6; ++i) {
        const double angle = i * M_PI / 3;
        g.AddAtom(6, 2, 0, n[0] + 1.4 * std::cos(angle), n[1] + 2.2, 1.4 * std::sin(angle))
            ->AddChild(pCentroid);
    }
    (void)g.AddLink(pNitrogen, pCentroid, 1);
    GetPreferences().m_pharmaOptions = 0x8 | 0x2;
    std::unique_ptr<CMolecule> pModel = BuildLigandModel(m_complex, kFirstLigand + 1, 0x8 | 0x2);
    const CCenter* pValence = nullptr;
    for (const auto& pLink : pModel->m_geometry.m_links)
        if (pLink->AtomA()->GetName() == "GLY2\\N" && pLink->AtomB()->IsFreeValence())
            pValence = pLink->AtomB();
    ASSERT_NE(pValence, nullptr);
    double v[3];
    pValence->GetPosition(v);
    EXPECT_NEAR(v[0], n[0], 1e-9);
    EXPECT_GT(v[1], n[1] + 0.5);
    EXPECT_NEAR(v[2], n[2], 1e-9);
}

TEST_F(PharmaExtractionTest, FeaturesDoNotDependOnKeepingTheBiopolymer)
{
    // A glycine of a second chain 4.4 A below the second ligand's carbon and
    // more than 3.6 A from every other ligand atom and feature: it lines the
    // site with excluded volumes only.
    const double x = LigandOxygenX(1);
    auto chainB = [](int serial, const char* name, double ax, double ay, const char* element) {
        std::string line = AtomLine("ATOM", serial, name, "GLY", 5, ax, ay, element);
        line[21] = 'B';
        return line;
    };
    // An alpha carbon of a third chain 4.8 A beside the third ligand's carbon
    // but two cells from it on the whole complex's grid (cells from x = 2.4):
    // the whole complex's search does not reach it, while a grid over the
    // part around that ligand would put it in the next cell.
    std::string thirdChain =
        AtomLine("ATOM", 29, "CA", "GLY", 1, LigandOxygenX(2) + 4.8, -6.2, "C");
    thirdChain[21] = 'C';
    const std::string secondChain =
        chainB(25, "N", x - 1.45, -10.2, "N") + chainB(26, "CA", x, -10.2, "C") +
        chainB(27, "C", x + 1.5, -10.2, "C") + chainB(28, "O", x + 1.5, -11.4, "O");
    CTextStream stream(ComplexPdb(secondChain + thirdChain));
    CMolecule complex("", "complex");
    CMsgStack messages;
    ASSERT_EQ(complex.ReadPDB(stream.Stream(), 1, messages), 1);
    ASSERT_EQ(complex.NumberOfAtoms(), kComplexAtoms + 5);
    BondToReceptor(complex, kFirstLigand + 2, 3);
    // Models that keep the whole biopolymer search the whole complex; the
    // others search the part around their ligand on the whole complex's grid.
    for (uint32_t features : {0x2u, 0x10u, 0x12u, 0x13u, 0x1Au}) {
        GetPreferences().m_pharmaOptions = features;
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "options " << features << " ligand " << k);
            const std::unique_ptr<CMolecule> pCut =
                BuildLigandModel(complex, kFirstLigand + k, features);
            const std::unique_ptr<CMolecule> pWhole =
                BuildLigandModel(complex, kFirstLigand + k, features | 0x20);
            EXPECT_EQ(FeatureTexts(*pCut), FeatureTexts(*pWhole));
            if (k == 1 && features == 0x12u) {
                int lining = 0;
                for (const CCFD* pFeature : Features(*pWhole)) {
                    double p[3];
                    pFeature->GetPosition(p);
                    lining += pFeature->m_kind == kExcludedVolume && p[1] < -10 ? 1 : 0;
                }
                EXPECT_GT(lining, 0);
            }
            if (k == 2 && features == 0x12u)
                for (const std::string& text : FeatureTexts(*pWhole))
                    EXPECT_EQ(text.find(" 18.700000 "), std::string::npos) << text;
        }
    }
}

TEST(PharmaOptionsDialog, EachBoxCarriesItsBit)
{
    const struct
    {
        uint32_t bit;
        const char* text;
    } boxes[] = {
        {0x1, "Hydrophobe Centers"},       {0x2, "HBA/HBD and +/- Centers"},
        {0x4, "Ligand Structures"},        {0x8, "Environmental Structures"},
        {0x10, "Excluded Volume Centers"}, {0x20, "Protein/Nucleotide Structure"},
        {0x40, "Grow Hydrogens"},          {0x80, "Repair Bonds"},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.text);
        CPharmaOptionsDialog dialog(box.bit, nullptr);
        ASSERT_NE(dialog.Box(box.bit), nullptr);
        EXPECT_EQ(dialog.Box(box.bit)->text(), box.text);
        EXPECT_TRUE(dialog.Box(box.bit)->isChecked());
        EXPECT_EQ(dialog.Options(), box.bit);
        dialog.Box(box.bit)->setChecked(false);
        EXPECT_EQ(dialog.Options(), 0u);
        CPharmaOptionsDialog all(0xFF & ~box.bit, nullptr);
        EXPECT_FALSE(all.Box(box.bit)->isChecked());
        all.Box(box.bit)->setChecked(true);
        EXPECT_EQ(all.Options(), 0xFFu);
    }
}

namespace {
// Installs a seam for the dialogs made while it lives.
struct CLigandSeamScope
{
    explicit CLigandSeamScope(CPharmaProgressDialog::LigandSeam seam)
    {
        CPharmaProgressDialog::SetLigandSeam(std::move(seam));
    }
    ~CLigandSeamScope() { CPharmaProgressDialog::SetLigandSeam(nullptr); }
};

QString LabelText(CPharmaProgressDialog& dialog)
{
    return dialog.findChild<QLabel*>("LoadLabel")->text();
}
} // namespace

TEST_F(PharmaExtractionTest, TheWorkerMakesOneModelPerLigandInOrder)
{
    GetPreferences().m_pharmaOptions = 0x2;
    std::vector<QString> labels;
    // The label as the GUI thread shows it when the worker starts each ligand.
    CLigandSeamScope seam([&labels](CPharmaProgressDialog& dialog, int) {
        QMetaObject::invokeMethod(
            &dialog, [&labels, &dialog] { labels.push_back(LabelText(dialog)); },
            Qt::BlockingQueuedConnection);
    });
    CQuorDoc document;
    {
        CPharmaProgressDialog dialog(&document, &m_complex,
                                     {kFirstLigand + 2, kFirstLigand, kFirstLigand + 1}, nullptr);
        dialog.RunToEnd();
        EXPECT_EQ(LabelText(dialog), "Scanning ligand 3 of 3...");
    }
    EXPECT_EQ(labels,
              (std::vector<QString>{"Scanning ligand 1 of 3...", "Scanning ligand 2 of 3...",
                                    "Scanning ligand 3 of 3..."}));
    ASSERT_EQ(document.MoleculeCount(), 3);
    const int order[] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        const std::vector<const CCFD*> features = Features(*document.GetMolecule(i));
        ASSERT_EQ(features.size(), 1u) << i;
        double p[3];
        features[0]->GetPosition(p);
        EXPECT_NEAR(p[0], LigandOxygenX(order[i]), 1.0) << i;
        EXPECT_FALSE(document.GetMolecule(i)->GetPath().empty());
    }
}

TEST_F(PharmaExtractionTest, CancelStopsAfterTheLigandInHand)
{
    CLigandSeamScope seam([](CPharmaProgressDialog& dialog, int ligand) {
        if (ligand == 1)
            QMetaObject::invokeMethod(&dialog, &CPharmaProgressDialog::reject,
                                      Qt::BlockingQueuedConnection);
    });
    CQuorDoc document;
    CPharmaProgressDialog dialog(&document, &m_complex,
                                 {kFirstLigand, kFirstLigand + 1, kFirstLigand + 2}, nullptr);
    dialog.RunToEnd();
    EXPECT_EQ(document.MoleculeCount(), 2);
}

TEST_F(PharmaExtractionTest, NoLigandsEndAtOnceWithTheFirstText)
{
    CQuorDoc document;
    CPharmaProgressDialog dialog(&document, &m_complex, {}, nullptr);
    dialog.RunToEnd();
    EXPECT_EQ(LabelText(dialog), "Loading...");
    EXPECT_EQ(document.MoleculeCount(), 0);
}
