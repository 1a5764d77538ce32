/*
 * Checks the DirectX warning that DXWarningDialogExecute shows: its texts, icon, default button
 * and link. It also checks that the link built from the reseller's company address has its HTML
 * special characters escaped, both in the href and in the shown text.
 */
#include "Source/Forms/Dialogs/SV_DXWarningDialog.h"

#include "Source/Base/SV_Global.h"
#include "tests/Source/Forms/ModalDialogDriver.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(TfrmSV_DXWarningDialog, TextsAndTheCompanyAddressAsLink)
{
    QStringList texts;
    QString link;
    // The handler only records values while the dialog is up. The comparisons run after
    // DXWarningDialogExecute returns, once the OK click has ended it.
    TModalDialogDriver driver({[&](QWidget *dialog) {
        auto *warning = qobject_cast<TfrmSV_DXWarningDialog *>(dialog);
        ASSERT_NE(warning, nullptr);
        texts = {warning->windowTitle(), warning->stxtRequired->text(), warning->stxtBrowsingMode->text(),
                 warning->lblLink->text(), warning->btnOK->text()};
        link = warning->hledDXLink->text();
        EXPECT_FALSE(warning->imgIcon->pixmap().isNull());
        EXPECT_TRUE(warning->btnOK->isDefault());
        QTest::mouseClick(warning->btnOK, Qt::LeftButton);
    }});
    DXWarningDialogExecute();
    EXPECT_EQ(texts, QStringList({"DirectX Warning", "DirectX 8 or later is required to operate web-cameras.",
                                  "The application will run in Camera Logs Browsing Mode only.",
                                  " To obtain latest versions of DirectX go to:", "&OK"}));
    EXPECT_EQ(link, QStringLiteral("<a href=\"http://www.kivorizi.example\">http://www.kivorizi.example</a>"));
}

TEST(TfrmSV_DXWarningDialog, LinkTextOfAnAddressIsEscaped)
{
    // ResellerInfo is a shared record that the dialog reads while it is built. The record is
    // saved, changed only for the construction, and restored before any check can fail.
    const TPL_ResellerInfoRecord saved = ResellerInfo();
    ResellerInfo().CompanyURL = QStringLiteral("https://example.test/?a=1&b=\"<2>\"");
    TfrmSV_DXWarningDialog warning;
    ResellerInfo() = saved;
    // Each of &, ", < and > becomes its entity. For example, &b="<2>" turns into
    // &amp;b=&quot;&lt;2&gt;&quot;, the same in the href and in the text.
    EXPECT_EQ(warning.hledDXLink->text(),
              QStringLiteral("<a href=\"https://example.test/?a=1&amp;b=&quot;&lt;2&gt;&quot;\">"
                             "https://example.test/?a=1&amp;b=&quot;&lt;2&gt;&quot;</a>"));
}
