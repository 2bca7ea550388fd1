/*
 * Builds a fixed-size dialog by hand, with a picture, a version text and an OK button that accepts
 * it.
 */
#include "gui/dialogs/AboutBox.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#ifndef QUORVAT_VERSION
// Lets the QStringLiteral below compile when the build defines no version.
#define QUORVAT_VERSION ""
#endif

CAboutBox::CAboutBox(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("AboutBoxClass"));
    setFixedSize(521, 298);
    // Created first so that the button and the version label, later siblings, are stacked above
    // the picture.
    m_pSplashIllustrationLabel = new QLabel(this);
    m_pSplashIllustrationLabel->setObjectName(QStringLiteral("m_pSplashIllustrationLabel"));
    m_pSplashIllustrationLabel->setGeometry(0, 0, 522, 300);
    m_pOKButton = new QPushButton(tr("OK"), this);
    m_pOKButton->setObjectName(QStringLiteral("m_pOKButton"));
    m_pOKButton->setGeometry(410, 250, 81, 32);
    m_pVersionLabel = new QLabel(this);
    m_pVersionLabel->setObjectName(QStringLiteral("m_pVersionLabel"));
    m_pVersionLabel->setGeometry(130, 90, 221, 18);
    setWindowTitle(tr("About Quorvat"));
    // Connects on_m_pOKButton_clicked through the button's object name, so the names must be set
    // before this call and renamed together with the slot.
    QMetaObject::connectSlotsByName(this);
    // The version the program was built as; there is no bundle dictionary.
    m_pVersionLabel->setText(QStringLiteral(QUORVAT_VERSION));
    m_pSplashIllustrationLabel->setPixmap(QPixmap(QStringLiteral(":/images/AboutBoxVrd.png")));
}

CAboutBox::~CAboutBox() = default;

QString CAboutBox::VersionText() const
{
    return m_pVersionLabel->text();
}

void CAboutBox::on_m_pOKButton_clicked()
{
    accept();
}
