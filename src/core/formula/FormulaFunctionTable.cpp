/*
 * Maps the function names that a formula can use to the evaluator members that compute them, and
 * finds an entry by name. Table() holds the name and member pairs; the unit conversions in it are
 * instances of Constant with one of the factors below as template argument. FindFunction hashes an
 * upper-case name and probes an index of pointers into that table, which is built on the first
 * lookup. The table and the index are static and do not change once built, so a returned entry
 * pointer stays good for the rest of the program. FunctionNames() reads the same table, so a new
 * row there reaches both the lookup and the list of names.
 */
#include "core/formula/FormulaEvaluator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Conversion factors.  The quotients are stored as the doubles they give,
// not computed on each call.
constexpr double kPi = 3.141592653589793;
// A length in angstroms times this factor is the length in bohr: 2 angstroms are 3.7794538 bohr.
constexpr double kAngstromToBohr = 1.8897269;
// This factor, kHartreeToEv and kKcalToKj are the base values. The derived factors are typed in as
// finished numbers, so a change to a base value does not reach them: each one that names it in its
// comment has to be worked out again by hand.
constexpr double kHartreeToKcal = 627.51;
constexpr double kHartreeToKj = 2625.50184;
constexpr double kHartreeToEv = 27.2113961;
// Agrees with the two hartree factors: 627.51 * 4.184 = 2625.50184. Going from hartree to kJ by
// way of kcal therefore gives the direct result, apart from rounding.
constexpr double kKcalToKj = 4.184;
constexpr double kKcalToHartree = 0.0015936001019904065; // 1 / 627.51
constexpr double kKcalToEv = 0.04336408360026135;        // 27.2113961 / 627.51
constexpr double kKjToHartree = 0.0003808795654852788;   // 1 / 2625.50184
constexpr double kKjToKcal = 0.2390057361376673;         // 1 / 4.184
constexpr double kKjToEv = 0.010364264722815812;         // 27.2113961 / 2625.50184
constexpr double kEvToHartree = 0.03674930886769165;     // 1 / 27.2113961
constexpr double kEvToKcal = 23.060558807565187;         // 627.51 / 27.2113961
constexpr double kEvToKj = 96.48537805085273;            // 2625.50184 / 27.2113961

} // namespace

// The vector is built on the first call and handed out by reference. FindFunction keeps pointers
// to its elements, so it has to stay const and static: a copy or a later insertion would leave
// those pointers dangling.
const std::vector<CFormulaEvaluator::CFunctionEntry>& CFormulaEvaluator::Table()
{
    // Every function a rule can call, by upper-case name, each name once.
    // Only built functions stand here: an unknown name gives "Function?".
    static const std::vector<CFunctionEntry> kTable = {
        // constants and unit conversions
        {"PI", &CFormulaEvaluator::Constant<kPi>},
        {"ANGS2AU", &CFormulaEvaluator::Constant<kAngstromToBohr>},
        {"HART2KCAL", &CFormulaEvaluator::Constant<kHartreeToKcal>},
        {"HART2KJ", &CFormulaEvaluator::Constant<kHartreeToKj>},
        {"HART2EV", &CFormulaEvaluator::Constant<kHartreeToEv>},
        {"KCAL2HART", &CFormulaEvaluator::Constant<kKcalToHartree>},
        {"KCAL2KJ", &CFormulaEvaluator::Constant<kKcalToKj>},
        {"KCAL2EV", &CFormulaEvaluator::Constant<kKcalToEv>},
        {"KJ2HART", &CFormulaEvaluator::Constant<kKjToHartree>},
        {"KJ2KCAL", &CFormulaEvaluator::Constant<kKjToKcal>},
        {"KJ2EV", &CFormulaEvaluator::Constant<kKjToEv>},
        {"EV2HART", &CFormulaEvaluator::Constant<kEvToHartree>},
        {"EV2KCAL", &CFormulaEvaluator::Constant<kEvToKcal>},
        {"EV2KJ", &CFormulaEvaluator::Constant<kEvToKj>},
        // mathematics, angles in degrees
        {"ABS", &CFormulaEvaluator::Abs},
        {"LN", &CFormulaEvaluator::Ln},
        {"LOG", &CFormulaEvaluator::Log},
        {"EXP", &CFormulaEvaluator::Exp},
        {"SQRT", &CFormulaEvaluator::Sqrt},
        {"SIN", &CFormulaEvaluator::Sin},
        {"COS", &CFormulaEvaluator::Cos},
        {"TAN", &CFormulaEvaluator::Tan},
        {"ASIN", &CFormulaEvaluator::Asin},
        {"ACOS", &CFormulaEvaluator::Acos},
        {"ATAN", &CFormulaEvaluator::Atan},
        // rows and columns
        {"ROW", &CFormulaEvaluator::Row},
        {"COL", &CFormulaEvaluator::Col},
        {"REF", &CFormulaEvaluator::Ref},
        {"STOR", &CFormulaEvaluator::Stor},
        {"LASTRC", &CFormulaEvaluator::LastRc},
        // column statistics
        {"SUM", &CFormulaEvaluator::Sum},
        {"AVG", &CFormulaEvaluator::Avg},
        {"MIN", &CFormulaEvaluator::Min},
        {"MAX", &CFormulaEvaluator::Max},
        {"NUM", &CFormulaEvaluator::Num},
        {"STDEV", &CFormulaEvaluator::Stdev},
        {"CORR", &CFormulaEvaluator::Corr},
        // regression read-outs
        {"FITF", &CFormulaEvaluator::FitF},
        {"FITRR", &CFormulaEvaluator::FitRr},
        {"FITRMSD", &CFormulaEvaluator::FitRmsd},
        {"FITVAL", &CFormulaEvaluator::FitVal},
        {"FITCOEF", &CFormulaEvaluator::FitCoef},
        {"FITCOEFSTD", &CFormulaEvaluator::FitCoefStd},
        // calculation results of the row's molecule
        {"ENERGY", &CFormulaEvaluator::Energy},
        {"ENERGYAQ", &CFormulaEvaluator::EnergyAq},
        {"HEAT", &CFormulaEvaluator::Heat},
        {"HOMO", &CFormulaEvaluator::Homo},
        {"LUMO", &CFormulaEvaluator::Lumo},
        {"HOMOBETA", &CFormulaEvaluator::HomoBeta},
        {"LUMOBETA", &CFormulaEvaluator::LumoBeta},
        {"DIPOLE", &CFormulaEvaluator::Dipole},
        {"AM1HD", &CFormulaEvaluator::Am1Hd},
        {"AM1OCT", &CFormulaEvaluator::Am1Oct},
        {"AM1SM2", &CFormulaEvaluator::Am1Sm2},
        {"ENTROPY", &CFormulaEvaluator::Entropy},
        {"FREEENERGY", &CFormulaEvaluator::FreeEnergy},
        {"ZEROPOINT", &CFormulaEvaluator::ZeroPoint},
        {"LOGPC", &CFormulaEvaluator::LogPc},
        {"LOGPH", &CFormulaEvaluator::LogPh},
        {"LOGPV", &CFormulaEvaluator::LogPv},
        {"LOGP", &CFormulaEvaluator::LogP},
        {"LIPINSKI", &CFormulaEvaluator::Lipinski},
        {"PROP", &CFormulaEvaluator::Prop},
        {"PROPROWS", &CFormulaEvaluator::PropRows},
        {"PROPCOLS", &CFormulaEvaluator::PropCols},
        // measurements between labelled entities of the row's molecule
        {"DISTANCE", &CFormulaEvaluator::Distance},
        {"ANGLE", &CFormulaEvaluator::Angle},
        {"DIHEDRAL", &CFormulaEvaluator::Dihedral},
        {"LENGTH", &CFormulaEvaluator::Length},
        {"AREA", &CFormulaEvaluator::Area},
        {"CONSTRAINT", &CFormulaEvaluator::Constraint},
        // values of labelled atoms
        {"ELECTROSTATIC", &CFormulaEvaluator::Electrostatic},
        {"MULLIKEN", &CFormulaEvaluator::Mulliken},
        {"NATURAL", &CFormulaEvaluator::Natural},
        {"CHEMSHIFT", &CFormulaEvaluator::ChemShift},
        {"ISOTOPE", &CFormulaEvaluator::Isotope},
        // weight and CPK measures of the whole molecule and of its elements
        {"WEIGHT", &CFormulaEvaluator::Weight},
        {"CPKVOLUME", &CFormulaEvaluator::CpkVolume},
        {"CPKAREA", &CFormulaEvaluator::CpkArea},
        {"PAREA", &CFormulaEvaluator::PArea},
        {"PVOLUME", &CFormulaEvaluator::PVolume},
        // measures of a named surface
        {"SAREA", &CFormulaEvaluator::SArea},
        {"SVOLUME", &CFormulaEvaluator::SVolume},
        {"BAREA", &CFormulaEvaluator::BArea},
        {"EAREA", &CFormulaEvaluator::EArea},
        {"PROPMIN", &CFormulaEvaluator::PropMin},
        {"PROPMAX", &CFormulaEvaluator::PropMax},
        // names, identifiers and features
        {"NAME", &CFormulaEvaluator::Name},
        {"SMILES", &CFormulaEvaluator::Smiles},
        {"INCHI", &CFormulaEvaluator::InChI},
        {"CAS", &CFormulaEvaluator::Cas},
        {"FORMULA", &CFormulaEvaluator::Formula},
        {"SYM", &CFormulaEvaluator::Sym},
        {"PROFILE", &CFormulaEvaluator::Profile},
        {"CFD", &CFormulaEvaluator::Cfd},
        {"SN", &CFormulaEvaluator::Sn},
        {"IMAGE", &CFormulaEvaluator::Image},
        {"SCORE", &CFormulaEvaluator::Score},
        // Boltzmann populations and averages over the document's molecules
        {"BOLTZDIST", &CFormulaEvaluator::BoltzDist},
        {"BOLTZDISTAQ", &CFormulaEvaluator::BoltzDistAq},
        {"BOLTZAVG", &CFormulaEvaluator::BoltzAvg},
        {"BOLTZAVGAQ", &CFormulaEvaluator::BoltzAvgAq},
    };
    return kTable;
}

// For callers that have only the name. The comparison is exact, so the name must already be in
// upper case: "sum" does not match "SUM".
const CFormulaEvaluator::CFunctionEntry* CFormulaEvaluator::FindFunction(std::string_view upperName)
{
    // Start value and step must be the same as in the index built below, or the search would begin
    // at a slot unrelated to the entry.
    uint32_t hash = kFunctionHashStart;
    for (const char c : upperName)
        hash = FunctionHashStep(hash, c);
    return FindFunction(upperName, hash);
}

// For callers that already have the hash. It must be FunctionHashStep applied to each character of
// upperName in order, starting from kFunctionHashStart; with another value a known name can come
// back as null. Null is also the answer for an unknown name.
const CFormulaEvaluator::CFunctionEntry* CFormulaEvaluator::FindFunction(std::string_view upperName,
                                                                         uint32_t hash)
{
    // Every cell looks its functions up: by a hash of the name in a table of
    // many more slots than functions, not by comparing names one by one.
    constexpr size_t kSlots = 1024;
    // Built once, on the first lookup, by open addressing: a slot holds a pointer to a table
    // entry, or null when it is free.
    static const std::vector<const CFunctionEntry*> kSlotsByHash = [] {
        std::vector<const CFunctionEntry*> slots(kSlots, nullptr);
        for (const CFunctionEntry& entry : Table()) {
            uint32_t entryHash = kFunctionHashStart;
            for (const char c : entry.name)
                entryHash = FunctionHashStep(entryHash, c);
            // The mask stands in for a modulo and needs kSlots to be a power of two. A hash of
            // 1030 gives slot 6.
            size_t slot = entryHash & (kSlots - 1);
            // On a collision the entry moves to the next free slot, and slot 1023 is followed by
            // 0. The loop ends because there are far fewer functions than slots.
            while (slots[slot] != nullptr)
                slot = (slot + 1) & (kSlots - 1);
            slots[slot] = &entry;
        }
        return slots;
    }();
    // Walks the slots in the same order as the insertion above. There is no end condition: the
    // loop relies on a null slot, so the index must never be full.
    for (size_t slot = hash & (kSlots - 1);; slot = (slot + 1) & (kSlots - 1)) {
        const CFunctionEntry* pEntry = kSlotsByHash[slot];
        // A null slot ends the search, because insertion would have used it had the name been in
        // the table. The names are compared since different names can share a slot.
        if (pEntry == nullptr || pEntry->name == upperName)
            return pEntry;
    }
}

// Lists the names in table order, grouped by subject and not alphabetically. The vector belongs to
// the caller, while the views refer to text that outlives it.
std::vector<std::string_view> CFormulaEvaluator::FunctionNames()
{
    std::vector<std::string_view> names;
    for (const CFunctionEntry& entry : Table())
        names.push_back(entry.name);
    return names;
}
