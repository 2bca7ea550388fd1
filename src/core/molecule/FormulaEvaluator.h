#pragma once

#include "core/sheet/ResultCodes.h"
#include "core/sheet/Value.h"

#include <string>
#include <vector>

class CMolecule;
class CSheetDocument;

// Evaluates a cell rule ("=" and an expression) for one row of a document
// (one molecule) and one column.  The expressions are numbers, 'strings',
// labels (a rule of the row's molecule, else the document's column rule of
// that name), parentheses, unary minus, + - * / and ^.  Functions ("@name")
// are not known yet and give "Function?".  Made per use; nothing is cached.
class CFormulaEvaluator
{
public:
    // row is 1-based.  A row without a molecule gives the empty text and 0.
    // Answers 0 with the value's text, or a code with the code's text.
    int Evaluate(const CSheetDocument* pDocument, int row, int column, const std::string& label,
                 const std::string& rule, std::string& text, CValue& value);
    int EvaluateText(const CSheetDocument* pDocument, int row, int column, const std::string& label,
                     const std::string& rule, std::string& text);
    // The molecule is the single row.
    int EvaluateForMolecule(CMolecule& molecule, int column, const std::string& label,
                            const std::string& rule, std::string& text);

    // The text shown for a result code.
    static const char* CodeText(int code);

private:
    CMolecule* MoleculeAt(int index) const;
    int EvaluateRule(const std::string& rule, CValue& value);
    int EvaluateLabel(const std::string& label, CValue& value);
    int ParseExpression(CValue& value);
    int ParseProduct(CValue& value);
    int ParsePower(CValue& value);
    int ParseUnary(CValue& value);
    int ParsePrimary(CValue& value);
    int ParseNumber(CValue& value);
    int ParseQuoted(char quote, std::string& text);
    int ParseName(std::string& name);

    std::vector<std::string> m_labelStack; // labels being evaluated, outermost first
    const char* m_pCursor = nullptr;
    const CSheetDocument* m_pDocument = nullptr;
    CMolecule* m_pMolecule = nullptr;       // the current row's
    CMolecule* m_pSingleMolecule = nullptr; // the only row without a document
    int m_row = 1;
    int m_column = 0;
    std::string m_columnLabel;
};
