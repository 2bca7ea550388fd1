/*
 * Turns the top entity of the pick stack into one line of status text. Surfaces and slices go to
 * their own setters together with their style; the rest pass through DescriptionLine, a chain of
 * tests on the class word. The first test that matches decides which derived type the entity is
 * cast to, so a test and its cast must be changed together. Classes that match no test get their
 * class word in hexadecimal.
 */
#include "core/molecule/DescribePicked.h"

#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Het.h"
#include "core/model/HydrogenBond.h"
#include "core/model/Link.h"
#include "core/model/PickStack.h"
#include "core/model/Plane.h"
#include "core/model/Residue.h"
#include "core/model/StatusMessage.h"
#include "core/model/SuperCenter.h"
#include "core/render/ColorTable.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/Surface.h"

#include <string>

namespace {

// Numbers are formatted as into a 64-byte buffer.
constexpr size_t kNumberBufferSize = 64;
constexpr uint64_t kAngleConstraints =
    QV_ANGLE_CONSTRAINT | QV_DYNAMIC_ANGLE | QV_DIHEDRAL_CONSTRAINT | QV_DYNAMIC_DIHEDRAL;
constexpr uint64_t kDistanceConstraints = QV_DISTANCE_CONSTRAINT | QV_DYNAMIC_DISTANCE;
// An entity of exactly one of these classes gets an empty line instead of the default one.
constexpr uint64_t kSilentClasses =
    QV_POINT | QV_CURVE | QV_PLOT | QV_CFDGROUP | QV_RING | QV_REGRESSION | QV_CYCLE | QV_CFD;

std::string Number(const char* format, double value)
{
    std::string text;
    FormatString(text, format, value);
    // Keeps at most 63 characters, the room such a buffer leaves beside its terminating zero.
    if (text.size() >= kNumberBufferSize)
        text.resize(kNumberBufferSize - 1);
    return text;
}

// Builds the common start of a line: kind "Length" and label "B1" give "Length(B1) = ".
std::string Lead(const char* kind, const std::string& label)
{
    return std::string(kind) + "(" + label + ") = ";
}

std::string TransitionLine(const CEntity& arrow, const std::string& label)
{
    // Parents are listed by name, so two parents A and B of an arrow T give "Transition(T) =
    // (A,B)". With another number of parents the line is empty.
    const size_t count = arrow.NumberOfParents();
    if (count != 2 && count != 3)
        return std::string();
    std::string line = Lead("Transition", label) + "(";
    for (size_t i = 0; i < count; ++i)
        line += (i > 0 ? "," : "") + arrow.Parents()[i]->m_name;
    return line + ")";
}

std::string HetLine(const CEntity& het, const std::string& label)
{
    const std::string& residueName = static_cast<const CHet&>(het).m_residueName;
    // Without a residue name there is nothing to put after the equals sign, so the line is just
    // "Ligand(label)" and Lead is not used.
    if (residueName.empty())
        return "Ligand(" + label + ")";
    return Lead("Ligand", label) + residueName;
}

std::string DefaultLine(uint64_t classWord)
{
    std::string text;
    // The cast matches the argument to %llx, as uint64_t may be another type of the same width.
    // The word is padded to 16 digits: 0x20 shows as 0x0000000000000020.
    FormatString(text, "Default handler: 0x%016llx", static_cast<unsigned long long>(classWord));
    return text;
}

// The line of every class but surfaces and slices.
std::string DescriptionLine(const CEntity& entity)
{
    const uint64_t classWord = entity.GetClass();
    const std::string label = entity.GetName();
    // The second test is true when at most one bit is set: 4 & 3 is 0, but 6 & 5 is 4. A word that
    // joins a silent class with another bit is therefore not silenced and goes on to the tests
    // below.
    if ((classWord & kSilentClasses) != 0 && (classWord & (classWord - 1)) == 0)
        return std::string();
    // The class word is compared as a whole here and in most tests below, so an entity with an
    // additional class bit does not match and no cast is made for it.
    if (classWord == QV_ATOM)
        return Lead("Element", label) +
               g_colorTable.ElementName(static_cast<const CCenter&>(entity).m_element);
    // In these formats the \x escape must end its literal or be followed by another escape. It
    // takes in every hexadecimal digit after it, so a letter such as C directly behind it would
    // change the byte.
    if (classWord == QV_BOND)
        return Lead("Length", label) +
               Number("%.3f \xC5", static_cast<const CLink&>(entity).CurrentLength());
    if (classWord == QV_DISTANCE_CONSTRAINT || classWord == QV_DYNAMIC_DISTANCE)
        return Lead("Constraint", label) +
               Number("%.2f \xC5", static_cast<const CConstraint&>(entity).m_value);
    // Matches when the word has no bit outside the angle and dihedral classes, so combinations of
    // those bits are accepted too, unlike in the equality tests.
    if ((classWord & kAngleConstraints) == classWord)
        return Lead("Constraint", label) +
               Number("%.2f\xB0", static_cast<const CConstraint&>(entity).m_value);
    if (classWord == QV_PLANE)
        return Lead("Area", label) +
               Number("%.2f \xC5\xB2", static_cast<const CPlane&>(entity).GetArea());
    if (classWord == QV_TRANSITION)
        return TransitionLine(entity, label);
    if (classWord == QV_PEPTIDE)
        return Lead("Peptide", label) + static_cast<const CResidue&>(entity).m_residueName;
    if (classWord == QV_RESIDUE)
        return Lead("Residue", label) + static_cast<const CResidue&>(entity).m_residueName;
    if (classWord == QV_NUCLEOTIDE)
        return Lead("Nucleotide", label) + static_cast<const CResidue&>(entity).m_residueName;
    if (classWord == QV_NOE)
        return Lead("NOE", label) +
               Number("%.2f \xC5", static_cast<const CConstraint&>(entity).m_value);
    if (classWord == QV_HBOND)
        return Lead("Length", label) +
               Number("%.3f \xC5", static_cast<const CHydrogenBond&>(entity).GetLength());
    if (classWord == QV_SUPERCENTER)
        return Lead("Substituent", label) + static_cast<const CSuperCenter&>(entity).m_label;
    if (classWord == QV_HET)
        return HetLine(entity, label);
    return DefaultLine(classWord);
}

} // namespace

void DescribePicked(CStatusMessage& status, const CPickStack& stack)
{
    // Set before the stack is looked at, so the prompt is the same with and without a pick.
    status.SetText("Select an object.");
    const CEntity* pEntity = stack.Top();
    if (!pEntity) {
        status.SetInfo(" ");
        return;
    }
    const std::string label = pEntity->GetName();
    if (pEntity->IsClass(QV_SURFACE)) {
        const auto& surface = static_cast<const CSurface&>(*pEntity);
        std::string line = Lead("Surface", label) + surface.KindText();
        // The property is named only when it has a text and the mapping state is 1; otherwise the
        // line goes from the kind straight to the style.
        if (!surface.PropertyText().empty() && surface.m_mappingState == 1)
            line += "," + surface.PropertyText();
        status.SetSurface(line + "  Style:", surface.m_style);
        return;
    }
    // A slice is also a CSurface, but it is reported through SetProperty and without a kind.
    if (pEntity->IsClass(QV_SLICE)) {
        const auto& slice = static_cast<const CSurface&>(*pEntity);
        status.SetProperty(Lead("Property", label) + slice.PropertyText() + "  Style:",
                               slice.m_style);
        return;
    }
    status.SetInfo(DescriptionLine(*pEntity));
}
