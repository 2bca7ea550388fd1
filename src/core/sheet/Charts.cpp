#include "core/sheet/Charts.h"

#include "core/storage/EntityClass.h"
#include "util/MatrixMath.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

template <class TEntity>
TEntity* Append(std::vector<std::unique_ptr<CEntity>>& objects, std::unique_ptr<TEntity> pObject)
{
    TEntity* pAdded = pObject.get();
    objects.push_back(std::move(pObject));
    return pAdded;
}

} // namespace

CPlot::CPlot(std::string name) : CEntity(std::move(name), 0)
{
    m_class = QV_PLOT;
    m_xAxis.m_length = 2.5;
}

void CPlot::Rotate(const double m[16])
{
    // Only the turn acts; the plot keeps its place.
    double turned[16];
    multiplyMatrices4d(m_transform.data(), m, turned);
    for (int i = 0; i < 12; ++i)
        m_transform[i] = turned[i];
}

void CPlot::Translate(double dx, double dy)
{
    m_transform[12] += dx;
    m_transform[13] += dy;
}

void CPlot::Scale(double factor)
{
    m_scale *= factor;
}

void HighlightPlotPoint(CPlot& plot, int index)
{
    // The plot is drawn from its data on the next frame of the view.
    plot.m_highlightRow = index;
}

CPlotCurve::CPlotCurve(std::string name, CPlot& plot) : CPlotAxis(std::move(name))
{
    m_class = QV_CURVE;
    plot.AddChild(this);
}

CPlot* CPlotCurve::GetPlot() const
{
    return static_cast<CPlot*>(FirstParent());
}

void CPlotCurve::Scale(double factor)
{
    m_scale *= factor;
}

CPlotFit::CPlotFit(std::string name, CPlotCurve& curve) : CEntity(std::move(name), 0)
{
    m_class = QV_REGRESSION;
    curve.AddChild(this);
}

CPlot* CCharts::AddPlot(std::unique_ptr<CPlot> pPlot)
{
    return Append(m_objects, std::move(pPlot));
}

CPlotCurve* CCharts::AddCurve(std::unique_ptr<CPlotCurve> pCurve)
{
    return Append(m_objects, std::move(pCurve));
}

CPlotFit* CCharts::AddFit(std::unique_ptr<CPlotFit> pFit)
{
    return Append(m_objects, std::move(pFit));
}

CEntity* CCharts::FindObject(const std::string& name) const
{
    const std::string upper = Upper(name);
    for (const auto& pObject : m_objects)
        if (!pObject->IsDeleting() && Upper(pObject->m_name) == upper)
            return pObject.get();
    return nullptr;
}

double CCharts::GetRadius() const
{
    double radius = 0.0;
    for (const auto& pObject : m_objects) {
        if (!pObject->IsClass(QV_PLOT))
            continue;
        const auto& t = static_cast<const CPlot&>(*pObject).GetTransform();
        radius = std::max(radius, std::sqrt(t[12] * t[12] + t[13] * t[13] + t[14] * t[14]));
    }
    return radius;
}

void CCharts::Purge()
{
    auto doomed = [](const std::unique_ptr<CEntity>& pObject) {
        if (pObject->IsDeleting())
            return true;
        return pObject->IsClass(QV_PLOT) && pObject->m_pick == 0 &&
               pObject->FindChildOfClass(static_cast<uint32_t>(QV_CURVE), 0) == nullptr;
    };
    // A plot about to go drops its links first, so no survivor points at it.
    for (const auto& pObject : m_objects)
        if (!pObject->IsDeleting() && doomed(pObject)) {
            CreatedEntities created;
            pObject->Delete(created);
        }
    m_objects.erase(std::remove_if(m_objects.begin(), m_objects.end(), doomed), m_objects.end());
}
