#pragma once

#include "core/molecule/Alignment.h"

#include <utility>

// Installs an alignment matcher for the lifetime of the guard.
class CMatcherGuard
{
public:
    explicit CMatcherGuard(CAlignment::Matcher matcher)
    {
        CAlignment::SetMatcher(std::move(matcher));
    }
    ~CMatcherGuard() { CAlignment::SetMatcher({}); }
    CMatcherGuard(const CMatcherGuard&) = delete;
    CMatcherGuard& operator=(const CMatcherGuard&) = delete;
};
