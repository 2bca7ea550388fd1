#pragma once

// The dialog that composes a graphics request (an iso-surface, a slice or a
// property map) for the current document and hands it to the document, which
// adds it to the focus molecule, or to every molecule under global surfaces.
// It offers alpha and beta orbitals only for open-shell calculations.  The
// enabled Apply button marks choices not yet handed on.
#include <QDialog>

#include <optional>
#include <string>

class CQuorDoc;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

class CAddSurfacesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CAddSurfacesDialog(QWidget* pParent);

    // Fills the lists for the current document's focus molecule; leaves them
    // empty without one.  Corrects a resolution preference that is none of
    // the four to 0.5.
    void Initialize();
    // Composes the request and hands it to the current document; nothing
    // without one, or while Fixed is on and the iso-value field holds no number.
    void AddRequest();
    // The request text of the current choices; nothing while Fixed is on and
    // the iso-value field holds no number.
    std::optional<std::string> ComposeRequest() const;

    // The document the dialog was initialised for; not owned.
    CQuorDoc* GetDocument() const { return m_pDocument; }
    int AlphaBeta() const { return m_alphaBeta; }
    QComboBox* SurfaceCombo() const { return m_pSurfaceCombo; }
    QSpinBox* SurfaceSpin() const { return m_pSurfaceSpin; }
    QPushButton* AlphaBetaButton() const { return m_pAlphaBetaButton; }
    QComboBox* PropertyCombo() const { return m_pPropertyCombo; }
    QSpinBox* PropertySpin() const { return m_pPropertySpin; }
    QComboBox* ResolutionCombo() const { return m_pResolutionCombo; }
    QCheckBox* FixedCheck() const { return m_pFixedCheck; }
    QLineEdit* IsoValueEdit() const { return m_pIsoValueEdit; }
    QDialogButtonBox* ButtonBox() const { return m_pButtonBox; }
    bool IsSurfaceSpinShown() const;
    bool IsPropertySpinShown() const;
    bool IsIsoValueShown() const;

public slots:
    void surfaceIndexChanged(const QString& text);
    void surfaceValueChanged(int value);
    void alphaBetaClicked();
    void propertyIndexChanged(const QString& text);
    void propertyValueChanged(int value);
    void resolutionIndexChanged(int index);
    void fixedStateChanged(int state);
    void isoValueTextEdited(const QString& text);
    void okClicked();
    void cancelClicked();
    void applyClicked();

private:
    void BuildLayout();
    void FillSurfaceList();
    void FillPropertyList(bool forSlice);
    void UpdateAlphaBetaButton();
    void UpdateIsoValueField();
    void EnableApply(bool on);
    std::string ResolutionText() const;

    int m_alphaBeta = 0; // 0 closed shell, 1 alpha, 2 beta
    CQuorDoc* m_pDocument = nullptr;
    QComboBox* m_pSurfaceCombo = nullptr;
    QSpinBox* m_pSurfaceSpin = nullptr;
    QStackedWidget* m_pSurfaceStack = nullptr;
    QFrame* m_pSurfaceFrame = nullptr;
    QPushButton* m_pAlphaBetaButton = nullptr;
    QComboBox* m_pPropertyCombo = nullptr;
    QSpinBox* m_pPropertySpin = nullptr;
    QStackedWidget* m_pPropertyStack = nullptr;
    QFrame* m_pPropertyFrame = nullptr;
    QComboBox* m_pResolutionCombo = nullptr;
    QCheckBox* m_pFixedCheck = nullptr;
    QLineEdit* m_pIsoValueEdit = nullptr;
    QStackedWidget* m_pIsoStack = nullptr;
    QFrame* m_pIsoFrame = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
};
