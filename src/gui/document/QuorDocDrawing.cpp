// The document in the 3-D view: drawing, centroids, extent and movement.
#include "gui/document/QuorDoc.h"

#include "core/model/HandleTable.h"
#include "core/molecule/Molecule.h"
#include "core/render/DrawPrimitives.h"

#include <QString>

#include <algorithm>

namespace {

// Tested in a molecule's model bits; the focus molecule counts as shown without it. The value fits
// in 32 bits, so the casts at the tests lose nothing.
constexpr uint64_t kShownInViewMode = 0x4000;

// Selection names pushed for the span of a draw.
class CNameScope
{
public:
    explicit CNameScope(uint32_t name) : m_count(1) { PushName(name); }
    CNameScope(uint32_t first, uint32_t second) : m_count(2)
    {
        PushName(first);
        PushName(second);
    }
    ~CNameScope()
    {
        for (int i = 0; i < m_count; ++i)
            PopName();
    }
    // A copy would pop the same names a second time.
    CNameScope(const CNameScope&) = delete;
    CNameScope& operator=(const CNameScope&) = delete;

private:
    int m_count;
};

// Each point counts by the integer weight that pointOf returns with it: x = 1 with weight 2 and x
// = 4 with weight 1 sum to 6, and 6 / 3 gives 2. The result is the total weight; a document
// without molecules gives 0 and a zero point.
template <typename PointOf>
int WeightedCentroid(const CQuorDoc& document, double xyz[3], bool selectedOnly, PointOf pointOf)
{
    xyz[0] = xyz[1] = xyz[2] = 0.0;
    int total = 0;
    for (int i = 0; i < document.MoleculeCount(); ++i) {
        CMolecule* pMolecule = document.GetMolecule(i);
        // With selectedOnly the focus molecule passes whatever its bits say; another molecule
        // needs the bit.
        if (selectedOnly && pMolecule != document.GetFocus() &&
            pMolecule->TestModelBits(static_cast<uint32_t>(kShownInViewMode), 0) == 0)
            continue;
        double point[3] = {0, 0, 0};
        const int weight = pointOf(*pMolecule, point);
        for (int k = 0; k < 3; ++k)
            xyz[k] += weight * point[k];
        total += weight;
    }
    // A total of zero cannot be divided by, so the sums then stay as they are.
    if (total != 0)
        for (int k = 0; k < 3; ++k)
            xyz[k] /= total;
    return total;
}

// The view draws Latin-1 text; the document's name is UTF-8, as file names are.
std::string Latin1Caption(const std::string& name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
        .toLatin1()
        .toStdString();
}

} // namespace

bool CQuorDoc::Draw(bool quality, bool pick)
{
    if (m_pFocus == nullptr)
        return false;
    bool result = false;
    const std::string caption = Latin1Caption(m_name);
    {
        // DrawPlots has to run inside this block: it pushes the focus molecule's handle on top of
        // these two names, and leaving the block pops them.
        CNameScope names(0, GetHandleTable().Acquire(this));
        // Outside MODE_VIEW the focus molecule is drawn alone.
        if (m_pFocus->GetMode() != MODE_VIEW) {
            result = m_pFocus->Draw(quality, pick, caption);
        } else {
            for (int i = 0; i < MoleculeCount(); ++i) {
                CMolecule* pMolecule = GetMolecule(i);
                const bool shown =
                    pMolecule == m_pFocus ||
                    pMolecule->TestModelBits(static_cast<uint32_t>(kShownInViewMode), 0) != 0;
                result = shown && pMolecule->Draw(quality, pick, caption);
            }
        }
        DrawPlots();
    }
    return result;
}

// Draw calls this only after its test for a focus molecule, whose handle names every plot here.
void CQuorDoc::DrawPlots()
{
    CNameScope name(GetHandleTable().Acquire(m_pFocus));
    // Last plot first, each from freshly gathered data.
    for (auto plot = m_charts.m_plots.rbegin(); plot != m_charts.m_plots.rend(); ++plot) {
        UpdatePlotData(**plot);
        (*plot)->Draw((*plot)->m_highlightRow);
    }
}

int CQuorDoc::GetCentroid(double xyz[3]) const
{
    return WeightedCentroid(*this, xyz, false, [](CMolecule& molecule, double point[3]) {
        return molecule.GetTranslation(point);
    });
}

int CQuorDoc::GetViewCentroid(double xyz[3]) const
{
    return WeightedCentroid(*this, xyz, false, [](CMolecule& molecule, double point[3]) {
        return molecule.GetViewCentroid(point);
    });
}

// Same weighting as GetCentroid, but over the focus molecule and those with the shown bit.
int CQuorDoc::GetSelectedCentroid(double xyz[3]) const
{
    return WeightedCentroid(*this, xyz, true, [](CMolecule& molecule, double point[3]) {
        return molecule.GetTranslation(point);
    });
}

// Molecules that are not shown count too; without molecules the charts' radius alone decides.
double CQuorDoc::GetRadius() const
{
    double radius = m_charts.GetViewRadius();
    for (int i = 0; i < MoleculeCount(); ++i)
        radius = std::max(radius, GetMolecule(i)->GetViewRadius());
    return radius;
}

ToolMode CQuorDoc::GetMode() const
{
    return m_pFocus != nullptr ? m_pFocus->GetMode() : 0;
}

void CQuorDoc::TranslateAll(double dx, double dy)
{
    for (int i = 0; i < MoleculeCount(); ++i)
        GetMolecule(i)->Translate(dx, dy);
}
