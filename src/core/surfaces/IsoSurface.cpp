#include "core/surfaces/IsoSurface.h"

#include "core/storage/EntityClass.h"

CIsoSurface::CIsoSurface(std::string name) : CSurface(std::move(name))
{
    m_class = QV_SURFACE;
}
