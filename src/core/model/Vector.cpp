/*
 * Maps the indices 0 to 2 to components; the const read forwards to the mutable overload and
 * returns a copy.
 */
#include "core/model/Vector.h"

#include "platform/Assert.h"

double& CVector::operator[](int index)
{
    switch (index) {
    case 0:
        return x;
    case 1:
        return y;
    case 2:
        return z;
    default:
        FailAssertion("VUZovu/Vector", __LINE__, "false");
    }
}

double CVector::operator[](int index) const
{
    return (*const_cast<CVector*>(this))[index];
}
