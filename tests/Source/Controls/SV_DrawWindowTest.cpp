#include "Source/Controls/SV_DrawWindow.h"

#include "Components/DirectShow/SV_Bitmap.h"
#include "Platform/Runtime/Exception.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// A kind whose drawing succeeds or fails as told; it draws a picture of the colour it is given.
class TTestDrawWindow : public TfrSV_DrawWindow
{
public:
    int draws = 0;
    bool succeed = true;
    QColor color = Qt::blue;

protected:
    bool PictureDraw() override
    {
        ++draws;
        if (!succeed)
            return false;
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.fill(color);
        StretchDraw(picture);
        return true;
    }
};

// A pane with a picture control of its own in the picture area.
class TTestPreviewWindow : public TfrSV_PreviewWindow
{
public:
    QWidget *picture = new QWidget(this);

    TTestPreviewWindow()
    {
        picture->setObjectName(QStringLiteral("picture"));
        PictureControlAdd(picture);
    }
};

template <typename Pane>
void Layout(Pane &pane)
{
    pane.resize(320, 240);
    pane.show();
    QCoreApplication::processEvents();
}

QColor CentreColor(QWidget *control)
{
    const QImage image = control->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TSV_Bitmap RedFrame()
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = 4;
    header.biHeight = 2;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(12 * 2);
    for (std::size_t i = 0; i < pixels.size(); i += 3)
        pixels[i + 2] = 255; // BGR
    TSV_Bitmap bitmap;
    bitmap.Assign(&header, pixels.data(), pixels.size());
    return bitmap;
}

// A left press and release where the pointer is over the part, delivered as the window system
// would: to the control under the pointer, from which Qt passes it on to its parents.
void Click(QWidget *pane, QWidget *part, QPoint press, QPoint release, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget *target = pane->childAt(part->mapTo(pane, press));
    ASSERT_NE(target, nullptr);
    const QPoint pressAt = target->mapFrom(part, press);
    const QPoint releaseAt = target->mapFrom(part, release);
    QMouseEvent down(QEvent::MouseButtonPress, pressAt, target->mapToGlobal(pressAt), button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, releaseAt, target->mapToGlobal(releaseAt), button, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

void Click(QWidget *pane, QWidget *part, QPoint at)
{
    Click(pane, part, at, at);
}

} // namespace

TEST(TfrSV_PreviewWindow, KeepsItsDesignedNamesAndStartsWithTheLogo)
{
    TfrSV_DrawWindow pane;
    Layout(pane);
    EXPECT_STREQ(pane.metaObject()->className(), "TfrSV_DrawWindow");
    EXPECT_STREQ(pane.metaObject()->superClass()->className(), "TfrSV_PreviewWindow");
    EXPECT_STREQ(pane.metaObject()->superClass()->superClass()->className(), "TfrSV_GradientPanel");
    for (const char *name : {"pnlHeader", "pbHeader", "pnlLeft", "pnlRight", "pnlBottom", "pnlPreview", "pnlLogo",
                             "pnlLogoTop", "imgLogo", "imgColorRight", "imgColor", "pbxDraw"})
        EXPECT_NE(pane.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;

    EXPECT_TRUE(pane.LogoVisible());
    EXPECT_TRUE(pane.pnlLogo->isVisible());
    EXPECT_FALSE(pane.Active());
    // The logo at the top left of the white picture area, at its own size; white below and beside it.
    EXPECT_EQ(pane.imgLogo->size(), QSize(150, 40));
    EXPECT_EQ(pane.imgLogo->mapTo(pane.pnlPreview, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(pane.imgColor->geometry().top(), pane.imgLogo->height());
    EXPECT_EQ(pane.imgColor->height(), pane.pnlLogo->height() - pane.pnlLogoTop->height());
    EXPECT_EQ(pane.imgColorRight->width(), pane.pnlLogoTop->width() - pane.imgLogo->width());
    EXPECT_EQ(CentreColor(pane.pnlPreview), QColor(Qt::white));
}

TEST(TfrSV_PreviewWindow, LogoGoesBehindThePictureAndComesBack)
{
    TTestPreviewWindow pane;
    Layout(pane);
    const QPoint centre = pane.pnlPreview->rect().center();
    EXPECT_TRUE(pane.pnlLogo->isAncestorOf(pane.pnlPreview->childAt(centre)));
    pane.LogoVisibleSet(false);
    EXPECT_EQ(pane.pnlPreview->childAt(centre), pane.picture);
    pane.LogoVisibleSet(true);
    EXPECT_TRUE(pane.pnlLogo->isAncestorOf(pane.pnlPreview->childAt(centre)));
}

TEST(TfrSV_DrawWindow, NewWindowShowsTheLogoAndDrawsNothing)
{
    TTestDrawWindow pane;
    Layout(pane);
    pane.pbxDraw->grab();
    EXPECT_EQ(pane.draws, 0);
    EXPECT_EQ(CentreColor(pane.pnlPreview), QColor(Qt::white));

    pane.LogoVisibleSet(false);
    EXPECT_FALSE(pane.pnlLogo->isVisible());
    EXPECT_EQ(CentreColor(pane.pbxDraw), QColor(Qt::blue));
    EXPECT_GE(pane.draws, 1);
}

TEST(TfrSV_DrawWindow, AfterAFailedDrawingRepaintsWaitForASuccessfulRedraw)
{
    TTestDrawWindow pane;
    Layout(pane);
    pane.LogoVisibleSet(false);
    EXPECT_EQ(CentreColor(pane.pbxDraw), QColor(Qt::blue));

    pane.succeed = false;
    pane.color = Qt::green;
    pane.Redraw();
    EXPECT_TRUE(pane.Failed());
    const int draws = pane.draws;
    // Repaints ask no more and keep the last good picture.
    EXPECT_EQ(CentreColor(pane.pbxDraw), QColor(Qt::blue));
    EXPECT_EQ(CentreColor(pane.pbxDraw), QColor(Qt::blue));
    EXPECT_EQ(pane.draws, draws);

    // A failing Redraw keeps it so; a successful one draws again.
    pane.Redraw();
    EXPECT_TRUE(pane.Failed());
    pane.succeed = true;
    pane.Redraw();
    EXPECT_FALSE(pane.Failed());
    EXPECT_EQ(CentreColor(pane.pbxDraw), QColor(Qt::green));
    EXPECT_GT(pane.draws, draws + 2);
}

TEST(TfrSV_DrawWindow, FramesDrawnStayUntilTheNext)
{
    TfrSV_DrawWindow pane;
    Layout(pane);
    TSV_Bitmap frame = RedFrame();
    pane.BitmapDraw(frame);
    // Behind the logo nothing shows.
    EXPECT_EQ(CentreColor(pane.pnlPreview), QColor(Qt::white));
    pane.LogoVisibleSet(false);
    // Stretched over the box's middle band (the frame is twice as wide as high), and kept over repaints.
    const QImage painted = pane.pbxDraw->grab().toImage();
    EXPECT_EQ(painted.pixelColor(0, painted.height() / 2), QColor(Qt::red));
    EXPECT_EQ(painted.pixelColor(painted.width() - 1, painted.height() / 2), QColor(Qt::red));
    EXPECT_EQ(CentreColor(pane.pbxDraw), QColor(Qt::red));
    // The frame bitmap keeps its own picture; freeing it leaves the pane's.
    frame.HandleFree();
    EXPECT_EQ(CentreColor(pane.pbxDraw), QColor(Qt::red));
    // A bitmap without a picture changes nothing.
    TSV_Bitmap empty;
    pane.BitmapDraw(empty);
    EXPECT_EQ(CentreColor(pane.pbxDraw), QColor(Qt::red));
}

TEST(TfrSV_DrawWindow, PicturesKeepTheirShapeCentredOnThePanelsBackground)
{
    struct Case
    {
        QSize frame;
        QSize pane;
    };
    const Case cases[] = {
        {{320, 240}, {240, 600}},
        {{320, 240}, {700, 260}},
        {{640, 360}, {240, 600}},
        {{640, 360}, {700, 260}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 in a pane of %3x%4")
                         .arg(c.frame.width())
                         .arg(c.frame.height())
                         .arg(c.pane.width())
                         .arg(c.pane.height())
                         .toStdString());
        TfrSV_DrawWindow pane;
        pane.resize(c.pane);
        pane.show();
        QCoreApplication::processEvents();
        QImage frame(c.frame, QImage::Format_RGB32);
        frame.fill(Qt::red);
        pane.HandleDraw(frame);
        pane.LogoVisibleSet(false);
        const QImage painted = pane.pbxDraw->grab().toImage();
        const QColor background = pane.pnlPreview->palette().color(pane.pnlPreview->backgroundRole());
        ASSERT_NE(background, QColor(Qt::red));

        // The red pixels form one rectangle; everything else is the panel's background.
        QRect red;
        int redCount = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x) {
                const QColor pixel = painted.pixelColor(x, y);
                if (pixel == QColor(Qt::red)) {
                    red |= QRect(x, y, 1, 1);
                    ++redCount;
                } else {
                    ASSERT_EQ(pixel, background) << x << ',' << y;
                }
            }
        ASSERT_EQ(redCount, red.width() * red.height());
        // It fills the box one way, has the frame's shape to the pixel and is centred the other way.
        EXPECT_TRUE(red.width() == painted.width() || red.height() == painted.height());
        EXPECT_LE(std::abs(red.width() * c.frame.height() - red.height() * c.frame.width()),
                  std::max(c.frame.width(), c.frame.height()) / 2);
        EXPECT_LE(std::abs(red.left() - (painted.width() - 1 - red.right())), 1);
        EXPECT_LE(std::abs(red.top() - (painted.height() - 1 - red.bottom())), 1);
    }
}

TEST(TfrSV_DrawWindow, ClickOnAnyPartReachesTheHandler)
{
    QList<QObject *> clicked;
    TTestDrawWindow pane;
    Layout(pane);
    pane.ClickHandlerSet([&](QObject *sender) { clicked.append(sender); });

    struct Case
    {
        QWidget *part;
        QPoint at;
    };
    const Case cases[] = {
        {pane.pnlLeft, pane.pnlLeft->rect().center()},
        {pane.pnlRight, pane.pnlRight->rect().center()},
        {pane.pnlBottom, pane.pnlBottom->rect().center()},
        // The header panel's bevel around its paint box.
        {pane.pnlHeader, QPoint(0, 0)},
        {pane.pbHeader, pane.pbHeader->rect().center()},
        {pane.imgLogo, pane.imgLogo->rect().center()},
        {pane.imgColorRight, pane.imgColorRight->rect().center()},
        {pane.imgColor, pane.imgColor->rect().center()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.part->objectName().toStdString());
        clicked.clear();
        Click(&pane, c.part, c.at);
        EXPECT_EQ(clicked, QList<QObject *>{c.part});
    }
    pane.LogoVisibleSet(false);
    clicked.clear();
    Click(&pane, pane.pbxDraw, QPoint(5, 5));
    EXPECT_EQ(clicked, QList<QObject *>{pane.pbxDraw});

    // Released outside, or with another button: no click.
    clicked.clear();
    Click(&pane, pane.pbxDraw, QPoint(5, 5), QPoint(-5, 5));
    Click(&pane, pane.pbxDraw, QPoint(5, 5), QPoint(5, 5), Qt::RightButton);
    EXPECT_TRUE(clicked.isEmpty());

    // A failing handler is shown through the guard.
    TScriptedPrompter prompter({mrOk});
    pane.ClickHandlerSet([](QObject *) { throw Exception(QStringLiteral("No camera on this pane")); });
    Click(&pane, pane.pbxDraw, QPoint(5, 5));
    EXPECT_EQ(prompter.Last().message, QStringLiteral("No camera on this pane"));
}
