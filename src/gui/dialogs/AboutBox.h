#pragma once

// The About box: the product picture, the program's version and OK.
#include <QDialog>

class QLabel;
class QPushButton;

class CAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutBox(QWidget* pParent);
    ~CAboutBox() override;

    QString VersionText() const;

private slots:
    void on_m_pOKButton_clicked();

private:
    QLabel* m_pSplashIllustrationLabel = nullptr;
    QPushButton* m_pOKButton = nullptr;
    QLabel* m_pVersionLabel = nullptr;
};
