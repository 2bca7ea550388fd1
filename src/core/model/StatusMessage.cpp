#include "core/model/StatusMessage.h"

#include <cstdio>

void CStatusMessage::SetText(const std::string& text)
{
    m_text = text;
    m_minimizerSteps = 0;
    m_minimizerEnergy = 0.0;
    m_entityClass = 0;
}

void CStatusMessage::SetSecond(const std::string& text, int32_t type)
{
    m_secondText = text;
    m_type = type;
    m_entityClass = 0;
}

void CStatusMessage::SetInfo(const std::string& text)
{
    SetSecond(text, kTypeInfo);
}

void CStatusMessage::SetSurfaceInfo(const std::string& text, int32_t style)
{
    SetSecond(text, kTypeSurface);
    m_style = style;
}

void CStatusMessage::SetPropertyInfo(const std::string& text, int32_t style)
{
    SetSecond(text, kTypeProperty);
    m_style = style;
}

void CStatusMessage::SetAddInfo(const std::string& text, bool location)
{
    SetSecond(text, kTypeAdd);
    m_locationFlag = location ? 1 : 0;
    m_ligandFlag = 0;
}

void CStatusMessage::SetLigandInfo(const std::string& text, bool flag)
{
    SetSecond(text, kTypeLigand);
    m_ligandFlag = flag ? 1 : 0;
}

void CStatusMessage::SetTautomerInfo(const std::string& text)
{
    SetSecond(text, kTypeTautomer);
}

void CStatusMessage::SetSecondText(const std::string& text)
{
    SetSecond(text, kTypeSecondText);
    m_minimizerSteps = 0;
    m_minimizerEnergy = 0.0;
}

void CStatusMessage::SetMinimizer(double energy, int32_t count, double convergence, bool running)
{
    SetSecond("Energy() = ", kTypeMinimizer);
    char value[64];
    std::snprintf(value, sizeof value, "%.4f kcal/mol", energy);
    m_editText = value;
    m_value = energy;
    m_flag1 = 1;
    m_locationFlag = 0;
    m_ligandFlag = running ? 0 : 1;
    m_minimizerSteps = count;
    m_minimizerEnergy = convergence;
}
