// The formula functions that read the calculation results of the row's
// molecule: energies, orbital energies, dipole, solvation, thermochemistry,
// log P estimates and any property-archive entry.  They only read: the
// molecule and its archive are the same after every call.
#include "core/formula/FormulaEvaluator.h"

#include "core/molecule/Molecule.h"
#include "core/molecule/NameLookup.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr double kKjToHartree = 0.0003808795654852788; // 1 / 2625.50184
// What LOGP and LIPINSKI always answer: no estimate is made here.
constexpr int kNoEstimate = 25;

bool FitsInt(double x)
{
    return x >= static_cast<double>(INT_MIN) && x <= static_cast<double>(INT_MAX);
}

bool FitsInt(long long x)
{
    return x >= INT_MIN && x <= INT_MAX;
}

// Element (1, 1) of a numeric entry; a text entry counts as absent.
int StoredNumber(const CPropertyArchive& archive, const char* key, CValue& value)
{
    const double* pNumber = archive.GetValue(key, 1, 1);
    return pNumber != nullptr ? value.SetNumber(*pNumber) : P_PENDING;
}

// Element (1, 1) of an estimate, which the job programs replace by a text
// when the estimate failed.
int StoredEstimate(const CPropertyArchive& archive, const char* key, CValue& value)
{
    if (const double* pNumber = archive.GetValue(key, 1, 1))
        return value.SetNumber(*pNumber);
    return archive.GetString(key, 1, 1) != nullptr ? P_FAILED : P_PENDING;
}

} // namespace

struct CFormulaEvaluator::COrbitalKeys
{
    const char* frontier; // the stored frontier energy
    const char* base;     // the orbital number the offset counts from
    int baseOffset;       // added to the base before it is cut to an integer
    const char* energies; // one row of orbital energies
};

// ---- energies ----

int CFormulaEvaluator::Energy(CValue& value)
{
    long kind = 0;
    if (*m_pCursor == '(') {
        ++m_pCursor;
        int code = ParseInteger(kind);
        if (code == P_OK)
            code = Expect(')');
        if (code != P_OK)
            return code;
        if (kind != 1 && kind != 2)
            return P_DOMAIN;
    }
    double energy = 0.0;
    if (!m_pMolecule->GetEnergy(&energy, static_cast<int>(kind)))
        return P_PENDING;
    return value.SetNumber(energy);
}

int CFormulaEvaluator::EnergyAq(CValue& value)
{
    double energy = 0.0;
    if (!m_pMolecule->GetSolvationEnergy(&energy))
        return P_PENDING;
    return value.SetNumber(energy);
}

int CFormulaEvaluator::Heat(CValue& value)
{
    // Unknown compounds, and a program without a database, show a blank.
    const CNameLookup* pLookup = RegisteredNameLookup();
    if (pLookup == nullptr)
        return P_NULL;
    std::string smiles;
    if (m_pMolecule->GetSmiles(smiles) != 0 || smiles.empty())
        return P_NULL;
    double heatKJPerMol = 0.0;
    if (!pLookup->LookupHeat(smiles, heatKJPerMol))
        return P_NULL;
    return value.SetNumber(heatKJPerMol * kKjToHartree);
}

// ---- orbitals ----

int CFormulaEvaluator::Orbital(const COrbitalKeys& keys, CValue& value)
{
    value.SetNumber(0.0);
    const CPropertyArchive& archive = m_pMolecule->m_properties;
    if (*m_pCursor != '(')
        return StoredNumber(archive, keys.frontier, value);
    double offset = 0.0;
    const int code = ParseNumberArgument(offset);
    if (code != P_OK)
        return code;
    offset = std::trunc(offset);
    if (!FitsInt(offset))
        return P_DOMAIN;
    const double* pBase = archive.GetValue(keys.base, 1, 1);
    if (pBase == nullptr)
        return P_PENDING;
    const double base = std::trunc(*pBase + keys.baseOffset);
    if (!FitsInt(base))
        return P_DOMAIN;
    const long long orbital = static_cast<long long>(base) + static_cast<long long>(offset);
    if (!FitsInt(orbital))
        return P_DOMAIN;
    const double* pEnergy = archive.GetValue(keys.energies, 1, static_cast<int32_t>(orbital));
    return pEnergy != nullptr ? value.SetNumber(*pEnergy) : P_PENDING;
}

int CFormulaEvaluator::Homo(CValue& value)
{
    static const COrbitalKeys kKeys{"E_HOMO", "HOMO_N", 0, "MO_ENERGY"};
    return Orbital(kKeys, value);
}

int CFormulaEvaluator::Lumo(CValue& value)
{
    static const COrbitalKeys kKeys{"E_LUMO", "HOMO_N", 1, "MO_ENERGY"};
    return Orbital(kKeys, value);
}

int CFormulaEvaluator::HomoBeta(CValue& value)
{
    static const COrbitalKeys kKeys{"E_HOMO_BETA", "HOMO_N_BETA", 0, "MO_ENERGY_BETA"};
    return Orbital(kKeys, value);
}

int CFormulaEvaluator::LumoBeta(CValue& value)
{
    // Counted from its own orbital number, not from the highest occupied one.
    static const COrbitalKeys kKeys{"E_LUMO_BETA", "LUMO_N_BETA", 1, "MO_ENERGY_BETA"};
    return Orbital(kKeys, value);
}

// ---- dipole, solvation and thermochemistry ----

int CFormulaEvaluator::Dipole(CValue& value)
{
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pVector =
        m_pMolecule->m_properties.GetValues("DIPOLE_VEC", rows, cols);
    // A row or a column of three, whichever way the job program stored it.
    if (pVector == nullptr || static_cast<long long>(rows) * cols != 3 || pVector->size() != 3)
        return P_PENDING;
    const std::vector<double>& v = *pVector;
    return value.SetNumber(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

int CFormulaEvaluator::Am1Hd(CValue& value)
{
    return StoredNumber(m_pMolecule->m_properties, "SOLV_AM1_HD", value);
}

int CFormulaEvaluator::Am1Oct(CValue& value)
{
    return StoredNumber(m_pMolecule->m_properties, "SOLV_AM1_OCT", value);
}

int CFormulaEvaluator::Am1Sm2(CValue& value)
{
    return StoredNumber(m_pMolecule->m_properties, "SOLV_SM2", value);
}

int CFormulaEvaluator::Entropy(CValue& value)
{
    const CPropertyArchive& archive = m_pMolecule->m_properties;
    const double* pTranslation = archive.GetValue("S_TRAN", 1, 1);
    const double* pRotation = archive.GetValue("S_ROT", 1, 1);
    const double* pVibration = archive.GetValue("S_VIB", 1, 1);
    if (pTranslation == nullptr || pRotation == nullptr || pVibration == nullptr)
        return P_PENDING;
    return value.SetNumber(*pTranslation + *pRotation + *pVibration);
}

int CFormulaEvaluator::FreeEnergy(CValue& value)
{
    return StoredNumber(m_pMolecule->m_properties, "G_THERMO", value);
}

int CFormulaEvaluator::ZeroPoint(CValue& value)
{
    return StoredNumber(m_pMolecule->m_properties, "ZEROPOINT", value);
}

// ---- log P ----

int CFormulaEvaluator::LogPc(CValue& value)
{
    return StoredEstimate(m_pMolecule->m_properties, "LOGP_GC", value);
}

int CFormulaEvaluator::LogPh(CValue& value)
{
    return StoredEstimate(m_pMolecule->m_properties, "LOGP_DIXON", value);
}

int CFormulaEvaluator::LogPv(CValue& value)
{
    return StoredEstimate(m_pMolecule->m_properties, "LOGP_V", value);
}

int CFormulaEvaluator::LogP(CValue& value)
{
    value.Clear();
    return kNoEstimate;
}

int CFormulaEvaluator::Lipinski(CValue& value)
{
    value.Clear();
    return kNoEstimate;
}

// ---- any archive entry ----

int CFormulaEvaluator::ReadOptionalIndex(long& index)
{
    if (*m_pCursor != ',')
        return P_OK;
    ++m_pCursor;
    return ParseInteger(index);
}

int CFormulaEvaluator::Prop(CValue& value)
{
    value.Clear();
    int code = Expect('(');
    if (code != P_OK)
        return code;
    std::string key;
    code = *m_pCursor == '\0' ? P_TRUNC : ParseName(key);
    // (key) is element (1, 1), (key, a) element (1, a), (key, a, b) element (a, b).
    long first = 1;
    long second = 1;
    if (code == P_OK)
        code = ReadOptionalIndex(second);
    if (code == P_OK && *m_pCursor == ',') {
        first = second;
        code = ReadOptionalIndex(second);
    }
    if (code == P_OK)
        code = Expect(')');
    if (code != P_OK)
        return code;
    if (!FitsInt(static_cast<long long>(first)) || !FitsInt(static_cast<long long>(second)))
        return P_DOMAIN;
    const int32_t row = static_cast<int32_t>(first);
    const int32_t col = static_cast<int32_t>(second);
    const CPropertyArchive& archive = m_pMolecule->m_properties;
    if (const double* pNumber = archive.GetValue(key, row, col))
        return value.SetNumber(*pNumber);
    if (const std::string* pText = archive.GetString(key, row, col))
        return value.SetString(*pText);
    return P_ID;
}

int CFormulaEvaluator::PropRows(CValue& value)
{
    std::string key;
    const int code = ParseParenName(key);
    if (code != P_OK)
        return code;
    int32_t rows = 0;
    int32_t cols = 0;
    if (!m_pMolecule->m_properties.GetDimensions(key, rows, cols))
        return P_ID;
    return value.SetNumber(rows);
}

int CFormulaEvaluator::PropCols(CValue& value)
{
    std::string key;
    const int code = ParseParenName(key);
    if (code != P_OK)
        return code;
    int32_t rows = 0;
    int32_t cols = 0;
    if (!m_pMolecule->m_properties.GetDimensions(key, rows, cols))
        return P_ID;
    return value.SetNumber(cols);
}
