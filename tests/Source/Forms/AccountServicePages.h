#pragma once

// The service's account pages as a fake web page plays them, and the settings the account forms
// work on. Each operation's first page comes by its code ("a6" set-up, "a3" change password, "a9"
// delete); its MainForm_Submit() loads the response page and returns true.

#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Forms/Remote/SV_WebForm.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeWebPage.h"
#include "xuLib/Common/CryptExt.h"

#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <optional>

struct TAccountServicePages
{
    QMap<QString, TFakeWebDocument> pages;
    // What a submitted form leads to; none: that load fails.
    std::optional<TFakeWebDocument> response;

    TFakeWebPage::TServer Server()
    {
        return [this](const QUrl &url) -> std::optional<TFakeWebDocument> {
            if (url.path() == QLatin1String("/submitted"))
                return response;
            const QString operation = QUrlQuery(url).queryItemValue(QStringLiteral("S"));
            if (!pages.contains(operation))
                return std::nullopt;
            return pages.value(operation);
        };
    }

    // A page that submits to the response page.
    static TFakeWebDocument FormPage(const QString &text)
    {
        TFakeWebDocument page;
        page.text = text;
        page.Function(QStringLiteral("MainForm_Submit"), [](TFakeWebPage &shown) {
            shown.Load(QUrl(QStringLiteral("http://service.test/submitted")));
            return FakeWebValue(true);
        });
        return page;
    }
    // A page that asks for a login: "FUSER_NAME" (typed with blanks around) and the password.
    static TFakeWebDocument LoginPage(const QString &passwordName = QStringLiteral("Password"))
    {
        return FormPage(QStringLiteral("Log in"))
            .Element(QStringLiteral("FUSER_NAME"), QStringLiteral("FUSER_NAME"), QStringLiteral("  alice "))
            .Element(QString(), passwordName, QStringLiteral("secret"));
    }
    // The page that confirms success, with the client token and, when given, a status code.
    static TFakeWebDocument SuccessPage(const QString &token, const std::optional<QString> &status = std::nullopt)
    {
        TFakeWebDocument page;
        page.text = QStringLiteral("Done");
        page.Element(QStringLiteral("divSuccessfullyCompleted"), QString(), QString())
            .Element(QStringLiteral("name"), QString(), token);
        if (status)
            page.Element(QStringLiteral("FSTATUS"), QString(), *status);
        return page;
    }
};

// Settings in the test's own store, with or without an account.
struct TAccountSettings
{
    TSV_Settings store;
    TSV_RemoteAccessSettings remote{&store};

    void AccountSet(const QString &userName, const QString &token, TPL_AccountStatus status)
    {
        remote.UserNameSet(userName);
        remote.TokenSet(token);
        remote.AccountStatusSet(status);
    }
    // The stored client token in the clear.
    QString Token() const
    {
        const QString sent = remote.TokenGet();
        return sent.isEmpty() ? QString() : Decrypt_Fmt2FromHex(sent);
    }
};

// Waits until the page the factory made last shows the document with that text.
inline bool PageShown(const TFakeWebPageFactory &pages, const QString &text)
{
    return EventWait::Until([&] { return pages.Page() && pages.Page()->Document().text == text; });
}

// A dialog action: waits for the first page, submits it, waits for success and closes.
inline TModalDialogDriver::TAction SubmitAndClose(const TFakeWebPageFactory &pages, const QString &firstPage)
{
    return [&pages, firstPage](QWidget *dialog) {
        auto *form = qobject_cast<TfrmSV_WebForm *>(dialog);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(PageShown(pages, firstPage));
        QTest::mouseClick(form->btnSubmit, Qt::LeftButton);
        EXPECT_TRUE(EventWait::Until([&] { return form->btnSubmit->isHidden(); }));
        EXPECT_FALSE(form->btnSubmit->isEnabled());
        QTest::mouseClick(form->btnClose, Qt::LeftButton);
    };
}
