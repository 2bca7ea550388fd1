/*
 * Hands out one shared table, so a registered entry reaches every caller.
 */
#include "core/model/GeometryServices.h"

CGeometryServices& GeometryServices()
{
    static CGeometryServices services;
    return services;
}
