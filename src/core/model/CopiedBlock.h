#pragma once

#include <memory>

// An optional block of fields on the heap that a copy of its owner copies
// too: the owner reads the defaults until the first write makes the block.
// For fields few objects of a kind ever set, so that the many others carry
// one pointer instead of the fields themselves.
template <class TFields> class CCopiedBlock
{
public:
    CCopiedBlock() = default;
    CCopiedBlock(const CCopiedBlock& other)
        : m_pFields(other.m_pFields ? std::make_unique<TFields>(*other.m_pFields) : nullptr)
    {}
    CCopiedBlock& operator=(const CCopiedBlock& other)
    {
        if (this != &other)
            m_pFields = other.m_pFields ? std::make_unique<TFields>(*other.m_pFields) : nullptr;
        return *this;
    }
    CCopiedBlock(CCopiedBlock&&) noexcept = default;
    CCopiedBlock& operator=(CCopiedBlock&&) noexcept = default;
    ~CCopiedBlock() = default;

    bool IsMade() const { return m_pFields != nullptr; }
    // The block, or the defaults when none was made.
    const TFields& Get() const { return m_pFields ? *m_pFields : Defaults(); }
    // The block, made holding the defaults on first use.
    TFields& Edit()
    {
        if (!m_pFields)
            m_pFields = std::make_unique<TFields>();
        return *m_pFields;
    }

private:
    static const TFields& Defaults()
    {
        static const TFields kDefaults{};
        return kDefaults;
    }

    std::unique_ptr<TFields> m_pFields;
};
