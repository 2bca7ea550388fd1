#include "core/compute/MinLibrary.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"

CMinLibrary& CMinLibrary::Instance()
{
    static CMinLibrary minimizer;
    return minimizer;
}

bool CMinLibrary::Start(CGeometry& /*geometry*/, const std::string& /*keywordLine*/)
{
    return false;
}

void CMinLibrary::Cancel()
{
    m_active = false;
    ++m_cancelCount;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_coordinates.clear();
}

int32_t CMinLibrary::AtomCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int32_t>(m_coordinates.size() / 3);
}

void CMinLibrary::PublishCoordinates(std::vector<double> coordinates)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_coordinates = std::move(coordinates);
}

std::vector<double> CMinLibrary::TakeCoordinates() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_coordinates;
}

void CopyMinimizerCoordinates(CGeometry& geometry)
{
    CMinLibrary& minimizer = CMinLibrary::Instance();
    const auto atomCount = static_cast<int32_t>(geometry.m_atoms.size());
    if (minimizer.AtomCount() != atomCount)
        minimizer.Cancel();
    double before[3];
    geometry.GetCentroid(before);
    const std::vector<double> coordinates = minimizer.TakeCoordinates();
    if (coordinates.size() == 3 * geometry.m_atoms.size()) {
        for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
            geometry.m_atoms[i]->SetPosition(&coordinates[3 * i]);
    }
    double after[3];
    geometry.GetCentroid(after);
    const double shift[16] = {1,
                              0,
                              0,
                              0,
                              0,
                              1,
                              0,
                              0,
                              0,
                              0,
                              1,
                              0,
                              before[0] - after[0],
                              before[1] - after[1],
                              before[2] - after[2],
                              1};
    geometry.Transform(shift);
    geometry.UpdateLinks();
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
}
