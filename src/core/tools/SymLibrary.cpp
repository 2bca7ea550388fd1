#include "core/tools/SymLibrary.h"

#include "core/model/CFDTypes.h"
#include "core/storage/MsgStack.h"

bool CSymLibrary::IsAvailable(CMsgStack& messages)
{
    messages.Add(kMsgFailure, "File: KVSym.dll is missing.", "SymLibrary", 0);
    return false;
}

std::string CSymLibrary::PointGroup(const CGeometry& /*geometry*/, CMsgStack& messages)
{
    if (!IsAvailable(messages))
        return {};
    // TODO: the symmetry search of the library once a library is loaded here.
    return {};
}

uint32_t CSymLibrary::TypeMaskFromText(const std::string& text)
{
    return FeatureTypeMask(text);
}

std::string CSymLibrary::TypeMaskText(uint32_t mask)
{
    return FeatureTypeText(mask);
}

uint32_t CFDTypeMaskFromText(const std::string& text)
{
    return CSymLibrary::TypeMaskFromText(text);
}
