#include "core/surfaces/IsoSurface.h"

#include "core/storage/EntityClass.h"

CIsoSurface::CIsoSurface(std::string name, std::string request, std::string fileName,
                         CFileHandle* pStorage, CVolume* pSurfaceVolume, CVolume* pPropertyVolume,
                         const CQmolData* pData)
    : CSurface(std::move(name), std::move(request), std::move(fileName), pData)
{
    m_class = QV_SURFACE;
    m_pStorage = pStorage;
    m_pSurfaceVolume = pSurfaceVolume;
    m_pPropertyVolume = pPropertyVolume;
}

CIsoSurface::CIsoSurface(std::string name) : CSurface(std::move(name))
{
    m_class = QV_SURFACE;
}
