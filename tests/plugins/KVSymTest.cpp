// The symmetry library's entry points: point groups of ideal and disturbed
// geometries, superposition of coordinate records, pharmacophore matching,
// and the refusal of arguments it cannot use.
#include "KVSym.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct CAtom
{
    int m_element;
    double m_x, m_y, m_z;
};

struct CPose
{
    double m_rotation[9];
    double m_shift[3];

    void Apply(const double* p, double* out) const
    {
        for (int r = 0; r < 3; ++r)
            out[r] = m_rotation[3 * r] * p[0] + m_rotation[3 * r + 1] * p[1] +
                     m_rotation[3 * r + 2] * p[2] + m_shift[r];
    }
};

// A turn about the axis (1, 2, 3) by the angle, then the shift.
CPose MakePose(double angle, double dx, double dy, double dz)
{
    const double n = std::sqrt(14.0);
    const double u[3] = {1 / n, 2 / n, 3 / n};
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1 - c;
    return CPose{{t * u[0] * u[0] + c, t * u[0] * u[1] - s * u[2], t * u[0] * u[2] + s * u[1],
                  t * u[0] * u[1] + s * u[2], t * u[1] * u[1] + c, t * u[1] * u[2] - s * u[0],
                  t * u[0] * u[2] - s * u[1], t * u[1] * u[2] + s * u[0], t * u[2] * u[2] + c},
                 {dx, dy, dz}};
}

std::vector<CAtom> Ring(int element, int count, double radius, double z, double phase)
{
    std::vector<CAtom> atoms;
    for (int i = 0; i < count; ++i) {
        const double a = phase + 2 * M_PI * i / count;
        atoms.push_back({element, radius * std::cos(a), radius * std::sin(a), z});
    }
    return atoms;
}

std::vector<CAtom> Join(std::vector<CAtom> a, const std::vector<CAtom>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<CAtom> Icosahedron()
{
    const double g = (1 + std::sqrt(5.0)) / 2;
    std::vector<CAtom> atoms;
    for (int s1 = -1; s1 <= 1; s1 += 2)
        for (int s2 = -1; s2 <= 1; s2 += 2) {
            atoms.push_back({5, 0, 0.9 * s1, 0.9 * g * s2});
            atoms.push_back({5, 0.9 * s1, 0.9 * g * s2, 0});
            atoms.push_back({5, 0.9 * g * s2, 0, 0.9 * s1});
        }
    return atoms;
}

std::string PointGroup(const std::vector<CAtom>& atoms, const CPose& pose, double jitter,
                       unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    int count = static_cast<int>(atoms.size());
    std::vector<int> elements;
    std::vector<double> xyz;
    for (const CAtom& atom : atoms) {
        const double p[3] = {atom.m_x, atom.m_y, atom.m_z};
        double moved[3];
        pose.Apply(p, moved);
        double d[3] = {normal(random), normal(random), normal(random)};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; ++k)
            xyz.push_back(moved[k] + jitter * d[k] / length);
        elements.push_back(atom.m_element);
    }
    std::vector<double> centred(xyz.size());
    double axes[9];
    char name[8];
    int length = -1;
    double tolerance = 1e-5;
    int one = 1;
    int zero = 0;
    symaxs_(&count, elements.data(), xyz.data(), centred.data(), axes, name, &length, &tolerance,
            &one, &zero, 3);
    prettygroup_(name, length);
    return std::string(name, strnlen(name, 8));
}

struct CGroupCase
{
    const char* m_molecule;
    std::vector<CAtom> m_atoms;
    const char* m_group;
};

std::vector<CGroupCase> GroupCases()
{
    const double tetra = 0.629;
    return {
        {"water", {{8, 0, 0, 0.1173}, {1, 0, 0.7572, -0.4692}, {1, 0, -0.7572, -0.4692}}, "C2v"},
        {"ammonia", Join({{7, 0, 0, 0.1}}, Ring(1, 3, 0.94, -0.27, 0.3)), "C3v"},
        {"methane",
         {{6, 0, 0, 0},
          {1, tetra, tetra, tetra},
          {1, tetra, -tetra, -tetra},
          {1, -tetra, tetra, -tetra},
          {1, -tetra, -tetra, tetra}},
         "Td"},
        {"benzene", Join(Ring(6, 6, 1.39, 0, 0), Ring(1, 6, 2.47, 0, 0)), "D6h"},
        {"sulfur hexafluoride",
         {{16, 0, 0, 0},
          {9, 1.56, 0, 0},
          {9, -1.56, 0, 0},
          {9, 0, 1.56, 0},
          {9, 0, -1.56, 0},
          {9, 0, 0, 1.56},
          {9, 0, 0, -1.56}},
         "Oh"},
        {"carbon dioxide", {{8, -1.16, 0, 0}, {6, 0, 0, 0}, {8, 1.16, 0, 0}}, "D*h"},
        {"hydrogen cyanide", {{1, -1.064, 0, 0}, {6, 0, 0, 0}, {7, 1.156, 0, 0}}, "C*v"},
        {"staggered ethane",
         Join(Join({{6, 0, 0, 0.765}, {6, 0, 0, -0.765}}, Ring(1, 3, 1.02, 1.16, 0)),
              Ring(1, 3, 1.02, -1.16, M_PI / 3)),
         "D3d"},
        {"allene",
         {{6, 0, 0, 0},
          {6, 0, 0, 1.31},
          {6, 0, 0, -1.31},
          {1, 0, 0.93, 1.87},
          {1, 0, -0.93, 1.87},
          {1, 0.93, 0, -1.87},
          {1, -0.93, 0, -1.87}},
         "D2d"},
        {"hydrogen peroxide",
         {{8, 0, 0.7375, 0}, {8, 0, -0.7375, 0}, {1, 0.8, 0.9, 0.35}, {1, 0.8, -0.9, -0.35}},
         "C2"},
        {"bromochlorofluoromethane",
         {{6, 0, 0, 0}, {1, 0, 0, 1.09}, {9, 1.0, 0, -0.36}, {17, -0.8, 1.2, -0.5},
          {35, -0.9, -1.4, -0.6}},
         "C1"},
        {"icosahedron", Icosahedron(), "Ih"},
    };
}

} // namespace

TEST(KVSymPointGroup, IdealGeometriesKeepTheirGroupUnderSmallNoiseAndLoseItUnderLarge)
{
    const CPose poses[] = {MakePose(0.0, 0, 0, 0), MakePose(0.7, 1.5, -2.0, 3.25)};
    for (const CGroupCase& c : GroupCases()) {
        SCOPED_TRACE(c.m_molecule);
        for (const CPose& pose : poses) {
            EXPECT_EQ(PointGroup(c.m_atoms, pose, 0.0, 1), c.m_group);
            EXPECT_EQ(PointGroup(c.m_atoms, pose, 0.001, 2), c.m_group);
            if (std::string(c.m_group) != "C1")
                EXPECT_NE(PointGroup(c.m_atoms, pose, 0.1, 3), c.m_group);
        }
    }
}

TEST(KVSymPointGroup, CountsAndCoordinatesItCannotUseGiveNoName)
{
    struct Case
    {
        const char* m_what;
        int m_count;
        bool m_badCoordinate;
        int m_length;
    };
    const Case cases[] = {{"700 atoms", 700, false, 3},
                          {"701 atoms", 701, false, 0},
                          {"no atoms", 0, false, 0},
                          {"a coordinate that is no number", 3, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        int count = c.m_count;
        // Atoms on a line 1.1 angstrom apart: a line of one element has a centre.
        std::vector<int> elements(static_cast<size_t>(std::max(count, 1)), 6);
        std::vector<double> xyz(3 * elements.size(), 0.0);
        for (size_t i = 0; i < elements.size(); ++i)
            xyz[3 * i] = 1.1 * static_cast<double>(i);
        if (c.m_badCoordinate)
            xyz[4] = std::nan("");
        std::vector<double> centred(xyz.size(), 0.0);
        double axes[9];
        char name[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
        int length = -1;
        double tolerance = 1e-5;
        int one = 1;
        int zero = 0;
        symaxs_(&count, elements.data(), xyz.data(), centred.data(), axes, name, &length,
                &tolerance, &one, &zero, 3);
        EXPECT_EQ(length, c.m_length);
        EXPECT_EQ(std::string(name, strnlen(name, 8)), c.m_length == 0 ? "" : "D*H");
    }
}

TEST(KVSymPointGroup, PrettyNamesLowerTheLettersAfterTheFirst)
{
    struct Case
    {
        const char* m_raw;
        const char* m_pretty;
    };
    const Case cases[] = {{"C2V", "C2v"}, {"D*H", "D*h"}, {"TD", "Td"}, {"C1", "C1"},
                          {"CS", "Cs"},   {"S4", "S4"},   {"D6H", "D6h"}};
    for (const Case& c : cases) {
        char name[8] = {};
        std::memcpy(name, c.m_raw, std::strlen(c.m_raw));
        prettygroup_(name, static_cast<int>(std::strlen(c.m_raw)));
        EXPECT_EQ(std::string(name), c.m_pretty);
    }
}

namespace {

constexpr int kAlignRecord = 80;

void PutAlignRecord(std::vector<unsigned char>& bytes, int32_t kind, const double* pPartner,
                    const double* pAtom, double radius)
{
    const size_t at = bytes.size();
    bytes.resize(at + kAlignRecord, 0);
    const int32_t fit = 1;
    std::memcpy(&bytes[at], &kind, 4);
    std::memcpy(&bytes[at + 4], &fit, 4);
    std::memcpy(&bytes[at + 8], pPartner, 24);
    std::memcpy(&bytes[at + 32], pAtom, 24);
    std::memcpy(&bytes[at + 56], &radius, 8);
}

const double kPoints[][3] = {{0, 0, 0},     {1.5, 0, 0},      {2.1, 1.3, 0},
                             {1.0, 2.2, 0.7}, {-0.6, 0.9, -1.1}, {0.3, -1.4, 0.8}};

} // namespace

TEST(KVSymAlignment, AMovedCopyAlignsBackExactly)
{
    const CPose pose = MakePose(1.1, -3.0, 0.5, 7.0);
    std::vector<unsigned char> records;
    for (const double* p : kPoints) {
        double moved[3];
        pose.Apply(p, moved);
        PutAlignRecord(records, 6, p, moved, 0.0);
    }
    for (int mode : {1, 3, 4}) {
        SCOPED_TRACE(mode);
        double first = -1;
        double second = -1;
        double transform[16];
        int matched = -1;
        ASSERT_EQ(alignCoords4(6, records.data(), 80, mode, &first, &second, transform, &matched, 0),
                  0);
        EXPECT_NEAR(first, 0.0, 1e-9);
        EXPECT_NEAR(second, 0.0, 1e-9);
        EXPECT_EQ(matched, 6);
        for (const double* p : kPoints) {
            double moved[3];
            pose.Apply(p, moved);
            for (int r = 0; r < 3; ++r) {
                const double back = transform[r] * moved[0] + transform[4 + r] * moved[1] +
                                    transform[8 + r] * moved[2] + transform[12 + r];
                EXPECT_NEAR(back, p[r], 1e-9);
            }
        }
        EXPECT_EQ(transform[3], 0.0);
        EXPECT_EQ(transform[15], 1.0);
    }
}

TEST(KVSymAlignment, ModesChooseTheRecordsAndTheirWeights)
{
    // Three atom records that fit exactly, and a segment record that pulls
    // the other way: mode 1 leaves it out, mode 3 weighs it as an atom, mode
    // 4 by its radius.
    std::vector<unsigned char> records;
    for (int i = 0; i < 3; ++i)
        PutAlignRecord(records, 6, kPoints[i + 1], kPoints[i + 1], 0.0);
    const double partner[3] = {1.2, 0.4, 0.0};
    const double centre[3] = {1.2, 0.4, 2.0};
    PutAlignRecord(records, 200, partner, centre, 4.0);
    double rmsd[5] = {};
    for (int mode : {1, 3, 4}) {
        double first = 0;
        double second = 0;
        double transform[16];
        int matched = 0;
        ASSERT_EQ(alignCoords4(4, records.data(), 80, mode, &first, &second, transform, &matched, 0),
                  0);
        rmsd[mode] = second;
        if (mode != 1)
            EXPECT_NEAR(first, second / (1 + second), 1e-12);
        if (mode == 1)
            EXPECT_EQ(matched, 3);
    }
    EXPECT_NEAR(rmsd[1], 0.0, 1e-12); // the sum of squares of the three atoms
    EXPECT_GT(rmsd[3], 0.1);
    EXPECT_GT(rmsd[4], rmsd[3]); // the heavy segment record wins more of the fit
}

TEST(KVSymAlignment, ArgumentsItCannotUseAreRefusedAndNothingIsWritten)
{
    std::vector<unsigned char> good;
    for (const double* p : kPoints)
        PutAlignRecord(good, 6, p, p, 0.0);
    std::vector<unsigned char> notANumber = good;
    const double nan = std::nan("");
    std::memcpy(&notANumber[80 + 32], &nan, 8);
    struct Case
    {
        const char* m_what;
        const std::vector<unsigned char>* m_pRecords;
        int m_count;
        int m_size;
        int m_mode;
    };
    const Case cases[] = {{"record size 52", &good, 6, 52, 3},
                          {"no records", &good, 0, 80, 3},
                          {"a negative count", &good, -1, 80, 3},
                          {"mode 2", &good, 6, 80, 2},
                          {"a coordinate that is no number", &notANumber, 6, 80, 3},
                          {"segment records alone in mode 1", nullptr, 1, 80, 1}};
    std::vector<unsigned char> segmentOnly;
    PutAlignRecord(segmentOnly, 200, kPoints[0], kPoints[1], 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        const std::vector<unsigned char>& records = c.m_pRecords ? *c.m_pRecords : segmentOnly;
        double first = 42;
        double second = 42;
        double transform[16];
        for (double& value : transform)
            value = 42;
        int matched = 42;
        EXPECT_NE(alignCoords4(c.m_count, records.data(), c.m_size, c.m_mode, &first, &second,
                               transform, &matched, 0),
                  0);
        EXPECT_EQ(first, 42);
        EXPECT_EQ(second, 42);
        EXPECT_EQ(transform[0], 42);
        EXPECT_EQ(matched, 42);
    }
}

namespace {

std::string g_output;

void CollectOutput(const char* pText)
{
    g_output += pText;
}

} // namespace

TEST(KVSymAlignment, LogLinesGoToTheCallbackFromPrintLevelTwo)
{
    std::vector<unsigned char> records;
    for (const double* p : kPoints)
        PutAlignRecord(records, 6, p, p, 0.0);
    SetAlignOutputCB(CollectOutput);
    double first = 0;
    double second = 0;
    double transform[16];
    int matched = 0;
    g_output.clear();
    ASSERT_EQ(alignCoords4(6, records.data(), 80, 3, &first, &second, transform, &matched, 0), 0);
    EXPECT_EQ(g_output, "");
    ASSERT_EQ(alignCoords4(6, records.data(), 80, 3, &first, &second, transform, &matched, 2), 0);
    EXPECT_NE(g_output.find("alignCoords4"), std::string::npos);
    SetAlignOutputCB(nullptr);
    g_output.clear();
    ASSERT_EQ(alignCoords4(6, records.data(), 80, 3, &first, &second, transform, &matched, 2), 0);
    EXPECT_EQ(g_output, "");
}

namespace {

constexpr size_t kPharmRecord = 52;

struct CFeatureRecord
{
    uint32_t m_kind;
    double m_position[3];
    int32_t m_mark;
};

std::vector<unsigned char> PharmRecords(const std::vector<CFeatureRecord>& features,
                                        const CPose& pose)
{
    std::vector<unsigned char> bytes(features.size() * kPharmRecord, 0);
    for (size_t i = 0; i < features.size(); ++i) {
        unsigned char* pRecord = &bytes[i * kPharmRecord];
        double moved[3];
        pose.Apply(features[i].m_position, moved);
        const double radius = 1.0;
        std::memcpy(pRecord, &features[i].m_kind, 4);
        std::memcpy(pRecord + 8, moved, 24);
        std::memcpy(pRecord + 32, &radius, 8);
        std::memcpy(pRecord + 48, &features[i].m_mark, 4);
    }
    return bytes;
}

// Four features at places no turn maps onto each other, and two atoms.
const std::vector<CFeatureRecord> kFeatures = {
    {0x80010000, {0, 0, 0}, 4},       // RING_AROM
    {0x80000001, {3.1, 0.4, 0}, 4},   // HBA_CENTER
    {0x80000020, {-1.2, 2.7, 0.5}, 4}, // HBD
    {0x80000100, {0.8, -2.0, 1.9}, 4}, // HPHOBE_GENERAL
};

} // namespace

TEST(KVSymPharmacophore, AMovedCopyMatchesWithTheTransformUndoingTheMove)
{
    const std::vector<unsigned char> pharmRecords = PharmRecords(kFeatures, MakePose(0, 0, 0, 0));
    char message[1024];
    const int pharmacophore = getPharm(4, pharmRecords.data(), 0, message);
    ASSERT_NE(pharmacophore, 0) << message;

    const CPose pose = MakePose(2.0, 4.0, -1.0, 0.5);
    std::vector<CFeatureRecord> other = kFeatures;
    for (CFeatureRecord& feature : other)
        feature.m_mark = 0;
    other.push_back({6, {0.5, 0.5, 0.5}, 0});  // a carbon atom
    other.push_back({0x80000002, {9, 9, 9}, 0}); // a lone pair far off
    const std::vector<unsigned char> otherRecords = PharmRecords(other, pose);
    int count = -1;
    ASSERT_EQ(getCfdMatches(pharmacophore, 6, otherRecords.data(), 0, 0, 0, &count, message), 0)
        << message;
    ASSERT_GE(count, 1);
    double score = 0;
    double rmsd = -1;
    int matched = 0;
    double transform[16];
    double further = 0;
    ASSERT_EQ(getAlignRotx3(pharmacophore, 0, &score, &rmsd, &matched, transform, nullptr,
                            &further, nullptr),
              0);
    EXPECT_GT(score, 0.95);
    EXPECT_LE(score, 1.0);
    EXPECT_NEAR(rmsd, 0.0, 1e-9);
    EXPECT_EQ(matched, 4);
    EXPECT_EQ(further, 4.0);
    for (const CFeatureRecord& feature : kFeatures) {
        double moved[3];
        pose.Apply(feature.m_position, moved);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(transform[r] * moved[0] + transform[4 + r] * moved[1] +
                            transform[8 + r] * moved[2] + transform[12 + r],
                        feature.m_position[r], 1e-9);
    }
    // Later matches score no better.
    for (int i = 1; i < count; ++i) {
        double later = 0;
        ASSERT_EQ(getAlignRotx3(pharmacophore, i, &later, &rmsd, &matched, transform, nullptr,
                                &further, nullptr),
                  0);
        EXPECT_LE(later, score);
    }
    EXPECT_NE(getAlignRotx3(pharmacophore, count, &score, &rmsd, &matched, transform, nullptr,
                            &further, nullptr),
              0);
    releasePharm(pharmacophore);
    EXPECT_EQ(getCfdMatches(pharmacophore, 6, otherRecords.data(), 0, 0, 0, &count, message), 2);
}

TEST(KVSymPharmacophore, MatchesNeedCompatibleKindsAndDistances)
{
    const std::vector<unsigned char> pharmRecords = PharmRecords(kFeatures, MakePose(0, 0, 0, 0));
    char message[1024];
    const int pharmacophore = getPharm(4, pharmRecords.data(), 0, message);
    ASSERT_NE(pharmacophore, 0);
    struct Case
    {
        const char* m_what;
        std::vector<CFeatureRecord> m_other;
        int m_direction;
        int m_result;
    };
    std::vector<CFeatureRecord> wrongKind = kFeatures;
    wrongKind[1].m_kind = 0x80040000; // POS for the acceptor
    std::vector<CFeatureRecord> stretched = kFeatures;
    stretched[3].m_position[2] += 2.0;
    std::vector<CFeatureRecord> withDirEmpty = kFeatures;
    withDirEmpty[2].m_kind = 0x800000A0; // HBD and DIR_EMPTY bits: still a donor
    std::vector<CFeatureRecord> onlyDirEmpty = kFeatures;
    onlyDirEmpty[2].m_kind = 0x80000080;
    std::vector<CFeatureRecord> atomsOnly = {{6, {0, 0, 0}, 0}, {8, {3.1, 0.4, 0}, 0}};
    const std::vector<Case> cases = {
        {"the same features", kFeatures, 0, 0},
        {"an acceptor turned cation", wrongKind, 0, 8},
        {"a feature moved 2 angstrom", stretched, 0, 8},
        {"atoms only", atomsOnly, 0, 8},
        {"a donor that also has the DIR_EMPTY bit", withDirEmpty, 1, 0},
        {"DIR_EMPTY in place of the donor, without the flag", onlyDirEmpty, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        const std::vector<unsigned char> records = PharmRecords(c.m_other, MakePose(0, 0, 0, 0));
        int count = -1;
        EXPECT_EQ(getCfdMatches(pharmacophore, static_cast<int>(c.m_other.size()), records.data(),
                                0, c.m_direction, 0, &count, message),
                  c.m_result);
        EXPECT_EQ(count > 0, c.m_result == 0);
    }
    releasePharm(pharmacophore);
}

TEST(KVSymPharmacophore, RecordsItCannotUseAreRefused)
{
    char message[1024];
    std::vector<CFeatureRecord> unmarked = kFeatures;
    for (CFeatureRecord& feature : unmarked)
        feature.m_mark = 5;
    const std::vector<unsigned char> none = PharmRecords(unmarked, MakePose(0, 0, 0, 0));
    EXPECT_EQ(getPharm(4, none.data(), 0, message), 0);
    EXPECT_STRNE(message, "");
    const std::vector<unsigned char> good = PharmRecords(kFeatures, MakePose(0, 0, 0, 0));
    EXPECT_EQ(getPharm(-1, good.data(), 0, message), 0);
    EXPECT_EQ(getPharm(0, good.data(), 0, message), 0);
    std::vector<unsigned char> notANumber = good;
    const double nan = std::nan("");
    std::memcpy(&notANumber[52 + 16], &nan, 8);
    EXPECT_EQ(getPharm(4, notANumber.data(), 0, message), 0);

    const int pharmacophore = getPharm(4, good.data(), 0, message);
    ASSERT_NE(pharmacophore, 0);
    int count = 42;
    EXPECT_NE(getCfdMatches(pharmacophore, -3, good.data(), 0, 0, 0, &count, message), 0);
    EXPECT_NE(getCfdMatches(pharmacophore, 4, notANumber.data(), 0, 0, 0, &count, message), 0);
    EXPECT_EQ(count, 0);
    EXPECT_NE(getCfdMatches(pharmacophore, 4, good.data(), 0, 0, 0, nullptr, message), 0);
    EXPECT_EQ(getCfdMatches(pharmacophore + 1000, 4, good.data(), 0, 0, 0, &count, message), 2);
    double score = 0;
    EXPECT_NE(getAlignRotx3(pharmacophore, -1, &score, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr),
              0);
    releasePharm(pharmacophore);
}

TEST(KVSymTypes, FeatureTypeTextsAndMasksAreInverse)
{
    const char* const names[] = {"HBA_CENTER", "RING_AROM", "HPHOBE", "EXCL_VOL", "DIR_EMPTY"};
    for (const char* name : names) {
        char text[32];
        ASSERT_EQ(getCFDstring(getCFDcode(name), text, sizeof text), 0);
        EXPECT_STREQ(text, name);
    }
    EXPECT_EQ(getCFDcode("NOT_A_TYPE"), 0u);
    char small[4];
    ASSERT_EQ(getCFDstring(0x80000001, small, sizeof small), 0);
    EXPECT_STREQ(small, "HBA");
}
