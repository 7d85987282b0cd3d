// How every drawn control looks: without a skin on a light and a dark palette, and dressed with the
// default "black" skin as its owners dress it; each is saved as a picture at device pixel ratio 1
// and 2, and what can be measured is checked (sharp text at ratio 2, a visible thumb and arrows).

#include "controls/KVButtonBar.h"
#include "controls/KVImageButton.h"
#include "controls/KVLabel.h"
#include "controls/KVPaintPanel.h"
#include "controls/KVPathLabel.h"
#include "controls/KVPngButton.h"
#include "controls/KVScrollBar.h"
#include "controls/KVTabSet.h"
#include "support/KVTestShots.h"
#include "support/KVTestSkin.h"
#include "support/KVTestWait.h"

#include <QPainter>
#include <QtTest>

namespace {

enum TLook { lkLight, lkDark, lkBlack };

// The black skin starts from the dark palette and only its window colour is replaced later.
// QPalette(button, window) derives the other roles, and the text roles are then set to one colour.
QPalette PaletteOf(TLook Look)
{
    const bool Dark = Look != lkLight;
    const QColor Window = Dark ? QColor(40, 40, 40) : QColor(239, 239, 239);
    const QColor Text = Dark ? QColor(230, 230, 230) : QColor(20, 20, 20);
    QPalette P(Dark ? QColor(53, 53, 53) : QColor(225, 225, 225), Window);
    for (QPalette::ColorRole Role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        P.setColor(Role, Text);
    P.setColor(QPalette::Base, Dark ? QColor(30, 30, 30) : Qt::white);
    return P;
}

const TKVTestSkin &Black()
{
    // Loaded once on first use and shared by all tests. initTestCase checks that loading worked.
    static const TKVTestSkin Skin(QStringLiteral(KV_SOURCE_DIR) + "/data/skin/black");
    return Skin;
}

// The frame every control is placed on: a window of the look's colours.
struct TFrame
{
    QWidget Window;
    explicit TFrame(TLook Look, QSize Size)
    {
        Window.setPalette(PaletteOf(Look));
        // Without autoFillBackground the window would not paint its palette colour behind the
        // controls.
        Window.setAutoFillBackground(true);
        if (Look == lkBlack) {
            QPalette P = Window.palette();
            P.setColor(QPalette::Window, Black().Color("lback"));
            Window.setPalette(P);
        }
        Window.resize(Size);
    }
    void Show()
    {
        Window.show();
        // QVERIFY here returns only from Show, so a window that never shows is reported but does
        // not end the calling test.
        QVERIFY(QTest::qWaitForWindowExposed(&Window, KVTestStallMs));
    }
};

void AddLooks()
{
    QTest::addColumn<int>("look");
    QTest::newRow("light") << int(lkLight);
    QTest::newRow("dark") << int(lkDark);
    QTest::newRow("black-skin") << int(lkBlack);
}

QImage Grab(QWidget *W)
{
    // RGB32 drops alpha, so pixels from different grabs compare as plain colours.
    return W->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Saves the frame at ratio 1 and 2; with Text on, the ratio-2 picture must hold detail finer than
// a ratio-1 pixel: text drawn into a ratio-1 buffer and scaled up would be smeared.
void ShotsAndSharpness(QWidget *Frame, const QString &Name, bool Text)
{
    // KVSaveShotsAtRatios returns a null image when no screen at ratio 2 is available, and the
    // test is then skipped.
    const QImage Sharp = KVSaveShotsAtRatios(Frame, Name);
    if (Sharp.isNull()) QSKIP("no screen at device pixel ratio 2 (run the test through ctest)");
    // At ratio 2 the picture has twice the frame's size in device pixels.
    QCOMPARE(Sharp.size(), Frame->size() * 2);
    if (Text) QVERIFY2(KVHasDeviceDetail(Sharp), "the picture at ratio 2 is a scaled-up ratio-1 picture");
}

// Sum of the channel differences, from 0 for equal colours to 765 for black against white. The
// tests ask for more than 40, or more than 8 for tabs.
int Distance(QRgb A, QRgb B)
{
    return std::abs(qRed(A) - qRed(B)) + std::abs(qGreen(A) - qGreen(B)) + std::abs(qBlue(A) - qBlue(B));
}

} // namespace

class tst_KVControlsLook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(Black().Loaded(), "data/skin/black/conf.ini is missing"); }

    void scrollBars_data() { AddLooks(); }
    void scrollBars()
    {
        QFETCH(int, look);
        TFrame F(TLook(look), QSize(160, 160));
        TKVScrollBar V(&F.Window), H(&F.Window);
        H.SetKind(sbHorizontal);
        for (TKVScrollBar *Bar : {&V, &H}) {
            Bar->SetButtonSize(12);
            // Value 20 on a range 0..100 with a page of 25 keeps the thumb near the start, so
            // points near the far end fall on bare track.
            Bar->SetParams(20, 0, 100);
            Bar->SetPageSize(25);
            if (look == lkBlack) {
                const QImage Track = Black().Image("scrollbg"), Button = Black().Image("scrollbtn");
                Bar->SetImageBackground(Track);
                Bar->SetImageButton(Button);
                Bar->SetImageThumb(Black().Image("scrollthumb"));
                // With the skin, the button size follows the height of the button picture and not
                // the 12 set above.
                Bar->SetButtonSize(Button.height());
            } else {
                Bar->SetColor(F.Window.palette().color(QPalette::Base));
            }
        }
        // Sized before it is first shown: the bars must use these sizes, not their first ones.
        V.setGeometry(140, 0, 12, 140);
        H.setGeometry(0, 140, 140, 12);
        // The scroll width is the length between the two buttons. With 12-pixel buttons a
        // 140-pixel bar gives 116.
        QCOMPARE(V.GetScrollWidth(), 140 - 2 * V.ButtonSize());
        QCOMPARE(H.GetScrollWidth(), 140 - 2 * H.ButtonSize());
        F.Show();
        const QImage Img = Grab(&F.Window);
        // Vertical bar: a point of the track below the thumb, the thumb's middle, an arrow's middle
        // and its button's corner.
        const int ThumbMid = V.Model().ThumbPos() + V.Model().ThumbLength() / 2;
        // Column 146 is the middle of the vertical bar at x 140..151. The thumb's middle comes
        // from the bar's model; y 130 lies below the thumb on the track.
        const QRgb Track = Img.pixel(146, 130), Thumb = Img.pixel(146, ThumbMid);
        QVERIFY2(Distance(Track, Thumb) > 40, "the thumb does not stand out from the track");
        // Each arrow is checked by comparing a point near the middle of its button with the
        // button's outer corner, on the first and on the second button.
        QVERIFY2(Distance(Img.pixel(146, 6), Img.pixel(140, 0)) > 40, "no arrow on the first button");
        QVERIFY2(Distance(Img.pixel(146, 133), Img.pixel(140, 139)) > 40, "no arrow on the second button");
        // The same checks on the horizontal bar at y 140..151, with x and y swapped.
        const int HThumbMid = H.Model().ThumbPos() + H.Model().ThumbLength() / 2;
        QVERIFY2(Distance(Img.pixel(130, 146), Img.pixel(HThumbMid, 146)) > 40,
                 "horizontal thumb not visible");
        QVERIFY2(Distance(Img.pixel(6, 146), Img.pixel(0, 140)) > 40, "no arrow on the horizontal bar");
        // Pictures of the skin are ratio-1 art; only the plain bar must be finer at ratio 2.
        ShotsAndSharpness(&F.Window, "scrollbars", look != lkBlack);
    }

    void tabSet_data() { AddLooks(); }
    void tabSet()
    {
        QFETCH(int, look);
        TFrame F(TLook(look), QSize(360, 24));
        TKVTabSet Tabs(&F.Window);
        Tabs.setGeometry(0, 0, 360, 24);
        Tabs.SetMinTabWidth(60);
        if (look == lkBlack) {
            Tabs.SetColor(Black().Color("tabback"));
            Tabs.SetFontColor(Black().Color("tabtext"));
            Tabs.SetHotColor(Black().Color("tabhot"));
            Tabs.SetActiveColor(Black().Color("tabactive"));
            Tabs.SetTabImage(Black().Image("tabimgs"));
            const QImage Buttons = Black().Image("tabbtnimgs");
            // The button picture is a grid of 4 columns and 2 rows. Row 0 holds the normal
            // pictures and row 1 the pictures under the mouse, in the order of Order below.
            const int W = Buttons.width() / 4, H = Buttons.height() / 2;
            TKVPngButton *Order[] = {Tabs.MenuButton(), Tabs.LeftScrollButton(), Tabs.RightScrollButton(),
                                     Tabs.CloseButton()};
            for (int I = 0; I < 4; ++I) {
                Order[I]->SetImageNormal(TKVTestSkin::Piece(Buttons, I * W, 0, W, H));
                Order[I]->SetImageOver(TKVTestSkin::Piece(Buttons, I * W, H, W, H));
            }
        } else {
            Tabs.SetColor(F.Window.palette().color(QPalette::Window));
            Tabs.SetFontColor(F.Window.palette().color(QPalette::WindowText));
        }
        // The three tabs are added between BeginUpdate and EndUpdate.
        Tabs.BeginUpdate();
        Tabs.AddTab("home", "/home");
        Tabs.AddTab("Documents", "/home/user/Documents");
        Tabs.AddTab("src", "/work/src");
        Tabs.EndUpdate();
        // Tab 1 ("Documents") is made the active tab.
        Tabs.SetTabIndex(1);
        F.Show();
        // Without a tab picture each tab still has a shape: an inactive tab's inside differs from
        // the strip, and the active tab from an inactive one.
        const QImage Img = Grab(&F.Window);
        // The x of tab I's middle, measured from TabOrigin in steps of TabWidth.
        const auto Middle = [&](int I) {
            return Tabs.TabOrigin() + I * Tabs.TabWidth() + Tabs.TabWidth() / 2;
        };
        const int Tab0 = Middle(0), Tab1 = Middle(1);
        // A point 20 pixels right of the third tab lies on the bare strip. It is clamped to x 355
        // so it stays inside the 360-pixel frame when the tabs fill it.
        const QRgb Strip = Img.pixel(std::min(Tabs.TabOrigin() + 3 * Tabs.TabWidth() + 20, 355), 20);
        QVERIFY2(Distance(Img.pixel(Tab0, 20), Strip) > 8, "an inactive tab has no shape");
        // Row 21 is compared here and row 20 above.
        QVERIFY2(Distance(Img.pixel(Tab1, 21), Img.pixel(Tab0, 21)) > 8,
                 "the active tab looks like the others");
        QVERIFY(!Tabs.CloseButton()->ImageNormal().isNull());
        ShotsAndSharpness(&F.Window, "tabs", true);
    }

    void pathBar_data() { AddLooks(); }
    void pathBar()
    {
        QFETCH(int, look);
        TFrame F(TLook(look), QSize(320, 19));
        TKVPathLabel Bar(&F.Window);
        if (look == lkBlack) {
            Bar.SetColor(Black().Color("laback"));
            Bar.SetFontColor(Black().Color("latext"));
            Bar.SetHighlightColor(Black().Color("laover"));
            Bar.SetLastFolderColor(Black().Color("lacurr"));
            Bar.SetDividerColor(Black().Color("ladivider"));
            Bar.SetFocusBackColor(Black().Color("lafocus"));
        }
        Bar.SetPath("/home/user/Documents/projects/korvabine", pkLocal);
        Bar.setGeometry(0, 0, 320, 19);
        F.Show();
        ShotsAndSharpness(&F.Window, "pathbar", true);
        // Narrow: the current folder keeps its whole name.
        Bar.setGeometry(0, 0, 200, 19);
        QCOMPARE(Bar.DisplayWidth(Bar.LevelCount() - 1),
                 Bar.fontMetrics().horizontalAdvance("korvabine") + 4);
        KVSaveShot(&F.Window, "narrow");
    }

    void buttonBar_data() { AddLooks(); }
    void buttonBar()
    {
        QFETCH(int, look);
        TFrame F(TLook(look), QSize(480, 22));
        TKVButtonBar Bar(&F.Window);
        Bar.setGeometry(0, 0, 480, 22);
        Bar.SetItems({"F3=View", "F4=Edit", "F5=Copy", "F6=Move", "F7=Folder", "F8=Delete"});
        if (look == lkBlack) {
            // With the skin, pictures fill the background and dividers. Caption text takes the
            // palette's WindowText, and the key part takes the head colour.
            Bar.SetBackImage(Black().Image("bbbackimg"));
            Bar.SetDividerImage(Black().Image("bbdividerimg"));
            QPalette P = Bar.palette();
            P.setColor(QPalette::WindowText, Black().Color("bbtext"));
            Bar.setPalette(P);
            Bar.SetHeadColor(Black().Color("bbkeytext"));
            Bar.SetHotColor(Black().Color("bbover"));
        }
        F.Show();
        ShotsAndSharpness(&F.Window, "buttonbar", true);
    }

    void buttons_data() { AddLooks(); }
    void buttons()
    {
        QFETCH(int, look);
        TFrame F(TLook(look), QSize(220, 40));
        TKVImageButton History(&F.Window), Refresh(&F.Window);
        TKVPngButton Png(&F.Window);
        if (look == lkBlack) {
            const QImage Strip = Black().Image("labtnimgs");
            // The picture is cut into two halves side by side, one for each image button.
            const int Half = Strip.width() / 2;
            History.SetImage(TKVTestSkin::Piece(Strip, 0, 0, Half, Strip.height()));
            Refresh.SetImage(TKVTestSkin::Piece(Strip, Half, 0, Half, Strip.height()));
            Png.SetImageNormal(TKVTestSkin::Piece(Black().Image("vbbtnimgs"), 0, 0, 16, 16));
            Png.SetImageOver(TKVTestSkin::Piece(Black().Image("vbbtnoverimgs"), 0, 0, 16, 16));
        } else {
            // The plain looks use one 16 x 16 picture for all three buttons. With two images in a
            // vertical layout it is split by height into two frames, as KVImageButtonFrameSize
            // shows for vertical layouts.
            QImage Pic(16, 16, QImage::Format_ARGB32);
            Pic.fill(QColor(70, 130, 220));
            History.SetImage(Pic);
            Refresh.SetImage(Pic);
            Png.SetImageNormal(Pic);
        }
        for (TKVImageButton *B : {&History, &Refresh}) {
            B->SetNumImages(2);
            B->SetImagesLayout(qilVertical);
        }
        History.move(2, 2);
        Refresh.move(26, 2);
        Png.SetCaption("Sync");
        Png.SetShowText(true);
        // Auto-size is turned off so that the 70 x 30 geometry holds and the caption fits beside
        // the picture.
        Png.SetAutoSize(false);
        Png.setGeometry(60, 4, 70, 30);
        TKVImageButton Captioned(&F.Window);
        Captioned.SetCaption("Drive");
        Captioned.SetShowText(true);
        Captioned.SetTextLayout(qtlRight);
        // Reuses the PNG button's normal picture, with the caption to the right of it.
        Captioned.SetImage(Png.ImageNormal());
        Captioned.move(140, 8);
        F.Show();
        ShotsAndSharpness(&F.Window, "buttons", true);
    }

    void labelAndPanel_data() { AddLooks(); }
    void labelAndPanel()
    {
        QFETCH(int, look);
        TFrame F(TLook(look), QSize(260, 60));
        TKVPaintPanel Panel(&F.Window);
        Panel.setGeometry(0, 0, 260, 60);
        // With custom draw on, OnPaint below draws the divider and the free-space line on the
        // panel.
        Panel.SetCustomDraw(true);
        Panel.SetColor(look == lkBlack ? Black().Color("lfolderback")
                                       : F.Window.palette().color(QPalette::Window));
        const QColor Divider =
            look == lkBlack ? Black().Color("lfolderdivider") : F.Window.palette().color(QPalette::Mid);
        Panel.OnPaint = [&](QObject *, QPainter &Canvas, QRect &Rect) {
            Canvas.setPen(Divider);
            // The divider runs along the bottom row of the panel.
            Canvas.drawLine(0, Rect.bottom(), Rect.right(), Rect.bottom());
            Canvas.setPen(F.Window.palette().color(QPalette::WindowText));
            Canvas.drawText(QRect(6, 34, 250, 20), Qt::AlignLeft | Qt::AlignVCenter, "12 GB free of 256 GB");
        };
        // The label is a child of the panel, so it is drawn over the panel's own painting.
        TKVLabel Label(&Panel);
        Label.move(6, 6);
        Label.SetDropShadow(true);
        Label.SetDropShadowColor(look == lkLight ? QColor(200, 200, 200) : QColor(0, 0, 0));
        if (look == lkBlack) Label.SetFontColor(Black().Color("lfoldertext"));
        // The caption uses the label's markup: bold runs and a coloured run.
        Label.SetCaption("<b>3</b> Folder, <b>12</b> File (<c4C8DF6>1.2 MB</c>)");
        F.Show();
        ShotsAndSharpness(&F.Window, "label-panel", true);
    }
};

QTEST_MAIN(tst_KVControlsLook)
#include "tst_KVControlsLook.moc"
