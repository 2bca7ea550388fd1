#include "core/formats/StructureExport.h"

#include "core/biopolymers/PDBDictionary.h"
#include "core/model/Center.h"
#include "core/model/ClosedAtomRing.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
std::string ExportPdb(CFragment& fragment, const std::string& name)
{
    const std::string oldTitle = GetPreferences().m_productTitle;
    GetPreferences().m_productTitle = "Quorvat Verdant";
    CPDBDictionary dictionary;
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    stream.SetLineEnd(1);
    EXPECT_TRUE(WritePDBExport(dictionary, stream, name, fragment));
    GetPreferences().m_productTitle = oldTitle;
    return MemoryBytes(stream);
}

std::string Query(CFragment& fragment, bool countAllHydrogens = false)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    stream.SetLineEnd(1);
    EXPECT_TRUE(WriteConnectionQuery(fragment, stream, countAllHydrogens));
    return MemoryBytes(stream);
}

// A regular ring of n carbons of radius r in the xy plane, joined by bonds of the type.
void AddRing(CFragment& fragment, int n, double r, int bondType)
{
    const int first = static_cast<int>(fragment.m_atoms.size());
    for (int i = 0; i < n; ++i)
        fragment.AddAtom(6, 3, 0, r * std::cos(2 * M_PI * i / n), r * std::sin(2 * M_PI * i / n),
                         0.0);
    for (int i = 0; i < n; ++i)
        fragment.AddLinkByIndex(first + i, first + (i + 1) % n, bondType);
}
} // namespace

TEST(WritePDBExport, HetatmAndConectRecordsFourNeighboursALine)
{
    CFragment fragment;
    fragment.AddAtom(16, 4, 0, 0.0, 0.0, 0.0);
    const double d = 1.6;
    const double directions[6][3] = {{d, 0, 0},  {-d, 0, 0}, {0, d, 0},
                                     {0, -d, 0}, {0, 0, d},  {0, 0, -d}};
    for (const auto& v : directions) {
        fragment.AddAtom(9, 1, 0, v[0], v[1], v[2]);
        fragment.AddLinkByIndex(0, static_cast<int>(fragment.m_atoms.size()) - 1, 1);
    }
    const std::string text = ExportPdb(fragment, "SF6");
    const std::string expected = "HEADER\n"
                                 "REMARK Quorvat Verdant exported SF6\n"
                                 "HETATM    1  S   UNK  0001       0.000   0.000   0.000\n"
                                 "HETATM    2  F   UNK  0001       1.600   0.000   0.000\n"
                                 "HETATM    3  F   UNK  0001      -1.600   0.000   0.000\n"
                                 "HETATM    4  F   UNK  0001       0.000   1.600   0.000\n"
                                 "HETATM    5  F   UNK  0001       0.000  -1.600   0.000\n"
                                 "HETATM    6  F   UNK  0001       0.000   0.000   1.600\n"
                                 "HETATM    7  F   UNK  0001       0.000   0.000  -1.600\n"
                                 "CONECT    1    2    3    4    5\n"
                                 "CONECT    1    6    7\n"
                                 "CONECT    2    1\n"
                                 "CONECT    3    1\n"
                                 "CONECT    4    1\n"
                                 "CONECT    5    1\n"
                                 "CONECT    6    1\n"
                                 "CONECT    7    1\n"
                                 "END\n";
    EXPECT_EQ(text, expected);
}

TEST(WritePDBExport, OneAtomHasNoConect)
{
    CFragment fragment;
    fragment.AddAtom(26, 4, 0, 1.0, -2.0, 3.5);
    EXPECT_EQ(ExportPdb(fragment, "iron"),
              "HEADER\n"
              "REMARK Quorvat Verdant exported iron\n"
              "HETATM    1 Fe   UNK  0001       1.000  -2.000   3.500\n"
              "END\n");
}

TEST(WriteConnectionQuery, TerminalHydrogensLeftOutBridgingHydrogenAndWildCards)
{
    CFragment fragment;
    fragment.AddAtom(5, 4, 0, 0.0, 0.0, 0.0);  // B 1
    fragment.AddAtom(1, 1, 0, 0.9, 0.9, 0.0);  // bridging H 2
    fragment.AddAtom(5, 4, 0, 1.8, 0.0, 0.0);  // B 3
    fragment.AddAtom(1, 1, 0, -1.0, 0.0, 0.0); // terminal H
    fragment.AddAtom(6, 4, 0, 2.0, -1.5, 0.0); // wild-card atom 4
    fragment.AddLinkByIndex(0, 1, 1);
    fragment.AddLinkByIndex(1, 2, 1);
    fragment.AddLinkByIndex(0, 3, 1);
    fragment.AddLinkByIndex(2, 4, 1)->m_wildcard = 2;
    fragment.m_atoms[4]->m_wildcard = 2;
    fragment.m_atoms[3]->m_wildcard = 1; // a searched hydrogen
    EXPECT_EQ(Query(fragment), "T1 *CONN\n"
                               "NFRAG 1\n"
                               "AT1 B 0 T2\n"
                               "AT2 H 2 E T2\n"
                               "AT3 B 1 E T2\n"
                               "AT4 AA 1 E T1\n"
                               "BO    1    2    1\n"
                               "BO    2    3    1\n"
                               "BO    3    4   99\n"
                               "END\n");
    // Counting every hydrogen makes boron 3's bridging hydrogen a searched one.
    EXPECT_NE(Query(fragment, true).find("AT3 B 1 T2\n"), std::string::npos);
}

TEST(WriteConnectionQuery, FerroceneLikeAttachmentIsOneLineAChainOneLineAnAtom)
{
    CFragment fragment;
    fragment.AddAtom(26, 4, 0, 0.0, 0.0, 1.7);   // Fe 1
    AddRing(fragment, 5, 1.2, CLink::kAromatic); // 2..6
    fragment.AddAtom(0, CCenter::kCentroidHybrid, 0, 0.0, 0.0, 0.0);
    for (int i = 1; i <= 5; ++i)
        fragment.LinkCentroidAtom(6, i);
    fragment.AddLinkByIndex(0, 6, 1);
    fragment.PerceiveCycles(9, true);
    const std::string text = Query(fragment);
    EXPECT_NE(text.find("AT1 Fe 5 E T5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("AT2 C 2 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("BO    2    3    5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("BO    1 2,3,4,5,6  9\nEND\n"), std::string::npos) << text;

    CFragment chain;
    chain.AddAtom(46, 4, 0, 0.0, 0.0, 2.0);
    for (int i = 0; i < 3; ++i)
        chain.AddAtom(6, 3, 0, 1.4 * i, 0.0, 0.0);
    chain.AddLinkByIndex(1, 2, CLink::kAromatic);
    chain.AddLinkByIndex(2, 3, CLink::kAromatic);
    chain.AddAtom(0, CCenter::kCentroidHybrid, 0, 1.4, 0.0, 0.0);
    for (int i = 1; i <= 3; ++i)
        chain.LinkCentroidAtom(4, i);
    chain.AddLinkByIndex(0, 4, 1);
    const std::string chainText = Query(chain);
    EXPECT_NE(chainText.find("BO    2    3    7\n"), std::string::npos) << chainText;
    EXPECT_NE(chainText.find("BO    1    2  9\nBO    1    3  9\nBO    1    4  9\nEND\n"),
              std::string::npos)
        << chainText;
}

TEST(IsRing, BenzeneInAnyOrderButNotFiveOrTwoOfItsAtoms)
{
    CFragment fragment;
    AddRing(fragment, 6, 1.4, CLink::kAromatic);
    std::vector<CCenter*> atoms;
    for (auto& pAtom : fragment.m_atoms)
        atoms.push_back(pAtom.get());
    EXPECT_TRUE(IsRing(atoms));
    EXPECT_TRUE(IsRing({atoms[3], atoms[0], atoms[5], atoms[2], atoms[4], atoms[1]}));
    EXPECT_FALSE(IsRing({atoms[0], atoms[1], atoms[2], atoms[3], atoms[4]}));
    EXPECT_FALSE(IsRing({atoms[0], atoms[1]}));
    EXPECT_FALSE(IsRing({}));
}
