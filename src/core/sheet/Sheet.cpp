#include "core/sheet/Sheet.h"

CSheet::CSheet()
{
    m_titles.SetStreamName("Titles");
    m_labels.SetStreamName("Labels");
    m_calculator.SetStreamName("Calculator");
    m_origin.m_key1 = "Label";
}
