/*
 * Gives the measuring tools their common text building and their common access to picks and hits.
 * Names read from the pick stack pass into a label for display and into a formula, where they are
 * quoted if needed; the remaining helpers trim the stack and filter hits by class mask.
 */
#include "core/tools/MeasureText.h"

#include "core/model/Entity.h"
#include "core/model/PickStack.h"
#include "core/storage/Quote.h"

#include <cstdio>

namespace {

constexpr uint32_t kAllClasses = 0xFFFFFFFFu;

std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : ",") + parts[i];
    return text;
}

} // namespace

std::vector<std::string> PickedNames(const CPickStack& stack, int count)
{
    std::vector<std::string> names;
    for (int i = 1; i <= count && i <= stack.Count(); ++i)
        names.push_back(stack.EntityName(i));
    return names;
}

std::string MeasureLabel(const std::string& function, const std::vector<std::string>& names,
                         int total)
{
    std::vector<std::string> parts = names;
    // No names and a total of 4 give "Dihedral( , , , )", the same text as the tool's empty row.
    const char* missing = names.empty() ? " " : "   ";
    while (static_cast<int>(parts.size()) < total)
        parts.emplace_back(missing);
    return function + "(" + Joined(parts) + ")";
}

std::string MeasureFormula(const std::string& function, const std::vector<std::string>& names)
{
    std::vector<std::string> quoted;
    for (const std::string& name : names)
        quoted.push_back(QuoteIfNeeded(name));
    return "=@" + function + "(" + Joined(quoted) + ")";
}

std::string FormatMeasure(const char* format, double value)
{
    // snprintf cuts a longer text to 99 characters and still ends it with a null.
    char text[100];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void TrimPicks(CPickStack& stack, int count)
{
    while (stack.Count() > count)
        stack.Pop(true);
}

void ClearPicks(CPickStack& stack)
{
    stack.Unpick(kAllClasses, kAllClasses);
}

CEntity* NearestHit(const PickBuffer& buffer, int hitCount, uint64_t mask)
{
    HitRecord hit;
    // The 64-bit mask is split into the low and high class words that FindNearestHit takes.
    if (FindNearestHit(buffer, hitCount, static_cast<uint32_t>(mask),
                       static_cast<uint32_t>(mask >> 32), hit) < 0)
        return nullptr;
    return HitEntity(hit);
}

bool HasTwoEnds(const CEntity& entity)
{
    // The count comes first, so the parents are read only when there are at least two.
    return entity.NumberOfParents() >= 2 && entity.FirstParent() &&
           entity.FirstParent() != entity.SecondParent();
}

bool IsOf(const CEntity& entity, uint64_t mask)
{
    // One shared bit is enough.
    return (entity.GetClass() & mask) != 0;
}
