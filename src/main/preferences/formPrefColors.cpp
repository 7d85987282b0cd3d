// The colour page of the preferences dialog: the basic colours, the extension groups, and the
// export and import of colour map files. Its whole state is the dialog's colour map copy; both
// lists are views rebuilt from it.

#include "main/preferences/formPreferences.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "main/preferences/KVPrefColorRules.h"
#include "settings/KorvabineSetting.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Korvabine;
using namespace Kvfilelistview;

namespace {

constexpr int BasicRowHeight = 15;

// Draws the swatch as a box inside the row's left edge, from x = left+2 to left+11 and inset 2
// pixels top and bottom, filled with the colour and outlined in black. Both delegates start their
// text 16 pixels in, which leaves room for it.
void DrawSwatch(QPainter *Painter, const QRect &Row, const QColor &Color)
{
    const QRect swatch(QPoint(Row.left() + 2, Row.top() + 2), QPoint(Row.left() + 11, Row.bottom() - 2));
    Painter->fillRect(swatch, Color);
    Painter->setPen(Qt::black);
    Painter->drawRect(swatch);
}

// Paints the basic-colour rows itself. Heading rows get blue text, and colour rows get their
// caption plus a swatch. The swatch colour is read from the map at every paint, so a repaint shows
// a SetBasic change without rebuilding the items.
class TBasicColorDelegate : public QStyledItemDelegate
{
public:
    // The map pointer is kept, not copied. BuildColorPage passes the dialog's FColorMap, which
    // outlives this delegate because the delegate is parented to the list widget.
    TBasicColorDelegate(const TKVFileColorMap *Map, QObject *Parent) : QStyledItemDelegate(Parent), FMap(Map)
    {}

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const int row = Index.row();
        const QRect r = Option.rect;
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette &pal = Option.palette;
        Painter->save();
        // The base paint is never called, so the background, both selected and plain, is filled
        // here.
        Painter->fillRect(r, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        Painter->setFont(Option.font);
        const QString text = Index.data(Qt::DisplayRole).toString();
        // A negative result marks a row that names no basic colour. If such a row is not a heading
        // either, only its background is painted.
        const int color = KVBasicColorOfRow(row);
        if (KVBasicColorRowIsHeading(row)) {
            Painter->setPen(Qt::blue);
            Painter->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
        } else if (color >= 0) {
            Painter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
            Painter->drawText(r.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
            // The colour is looked up now, not stored in the item, so BasicColorChanged only needs
            // to repaint the viewport.
            DrawSwatch(Painter, r, KVToQColor(FMap->GetBasic(TKVBasicColor(color))));
        }
        Painter->restore();
    }

    // Width is the 16-pixel indent, plus the text, plus a 4-pixel margin; for example, 80 pixels
    // of text gives 100. Height is always BasicRowHeight, whatever the font, which keeps the
    // list's uniform item sizes true.
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        return {16 + Option.fontMetrics.horizontalAdvance(Index.data(Qt::DisplayRole).toString()) + 4,
                BasicRowHeight};
    }

private:
    const TKVFileColorMap *FMap;
};

// A group line is "colour=EXT;EXT"; only the extensions are drawn, in the group's colour.
class TExtColorDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The group's colour is parsed from the line on each paint. Unselected rows draw their
    // extension text in that colour, while selected rows use the highlight text colour so they
    // stay readable.
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QString line = Index.data(Qt::DisplayRole).toString();
        const QColor color = KVToQColor(KVGroupColor(line));
        const QRect r = Option.rect;
        const QPalette &pal = Option.palette;
        Painter->save();
        if (Option.state & QStyle::State_Selected) {
            Painter->fillRect(r, pal.color(QPalette::Highlight));
            Painter->setPen(pal.color(QPalette::HighlightedText));
        } else {
            Painter->fillRect(r, pal.color(QPalette::Base));
            Painter->setPen(color);
        }
        Painter->setFont(Option.font);
        Painter->drawText(r.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, KVGroupExtensions(line));
        DrawSwatch(Painter, r, color);
        Painter->restore();
    }

    // Rows grow with the font (font height + 2) but are never shorter than BasicRowHeight. With a
    // 17-pixel font the row is 19; with a 10-pixel font it stays 15.
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QString exts = KVGroupExtensions(Index.data(Qt::DisplayRole).toString());
        return {16 + Option.fontMetrics.horizontalAdvance(exts) + 4,
                qMax(BasicRowHeight, Option.fontMetrics.height() + 2)};
    }
};

// Only a Yes answer counts as consent; No or closing the box returns false, and callers then drop
// the whole change.
bool AskMerge()
{
    return KVMessageBox(
               KVLoadStr(QStringLiteral("PREF_SETCOLOR"), QStringLiteral("Color Setting")), QString(),
               KVLoadStr(QStringLiteral("PREF_COLOREXISTS"),
                         QStringLiteral("There are extensions with specified color. You want to merge "
                                        "with those extensions?")),
               MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The same prompt text is shared by Add and Edit.
QString ExtensionsPrompt()
{
    return KVLoadStr(QStringLiteral("PREF_MSG_ADDEXTS"),
                     QStringLiteral("Type extensions with semi-colon separator.\n(ex: TXT;DOC;XLS)"));
}

} // namespace

// Builds the colour page inside tsColor. The basic list gets one item per row, once, because its
// colours come from the map at paint time. The extension list is filled later, by
// ExtColorsToStrings.
void TfPreferences::BuildColorPage()
{
    QWidget *p = tsColor;
    auto *v = new QVBoxLayout(p);
    v->setContentsMargins(8, 6, 8, 6);
    v->setSpacing(4);
    auto *h = new QHBoxLayout;
    h->setSpacing(10);

    auto *basic = new QVBoxLayout;
    lBasicColor = new QLabel(QStringLiteral("Basic"), p);
    lBasicColor->setObjectName(QStringLiteral("lBasicColor"));
    lbBasicColor = new QListWidget(p);
    lbBasicColor->setObjectName(QStringLiteral("lbBasicColor"));
    // One 12-pixel font is set on the basic list and then copied to the extension list, so both
    // lists match.
    QFont font = lbBasicColor->font();
    font.setPixelSize(12);
    lbBasicColor->setFont(font);
    lbBasicColor->setUniformItemSizes(true);
    // FColorMap already exists here, because the constructor creates it in its initializer list
    // before any page is built.
    lbBasicColor->setItemDelegate(new TBasicColorDelegate(FColorMap.get(), lbBasicColor));
    // Items hold only the row text. Which basic colour a row stands for is worked out again from
    // its row number by KVBasicColorOfRow.
    for (int r = 0; r < KVBasicColorRows; ++r)
        lbBasicColor->addItem(KVBasicColorRowText(r));
    lbBasicColor->setFixedWidth(210);
    basic->addWidget(lBasicColor);
    basic->addWidget(lbBasicColor, 1);
    h->addLayout(basic);

    auto *ext = new QVBoxLayout;
    lExtColor = new QLabel(QStringLiteral("Extension"), p);
    lExtColor->setObjectName(QStringLiteral("lExtColor"));
    lbExtColor = new QListWidget(p);
    lbExtColor->setObjectName(QStringLiteral("lbExtColor"));
    lbExtColor->setFont(font);
    lbExtColor->setItemDelegate(new TExtColorDelegate(lbExtColor));
    lbExtColor->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ext->addWidget(lExtColor);
    ext->addWidget(lbExtColor, 1);
    const auto button = [p](const char *Name, const char *Caption) {
        auto *b = new QPushButton(QString::fromLatin1(Caption), p);
        b->setObjectName(QString::fromLatin1(Name));
        return b;
    };
    btnAddColor = button("btnAddColor", "Add");
    btnEditColor = button("btnEditColor", "Edit");
    btnDelColor = button("btnDelColor", "Delete");
    btnSaveColorMap = button("btnSaveColorMap", "Export");
    btnImportColor = button("btnImportColor", "Import");
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnAddColor, btnEditColor, btnDelColor})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnSaveColorMap);
    buttons->addWidget(btnImportColor);
    ext->addLayout(buttons);
    h->addLayout(ext, 1);
    v->addLayout(h, 1);

    lHelp = new QLabel(QStringLiteral("Double Click to change the color"), p);
    lHelp->setObjectName(QStringLiteral("lHelp"));
    v->addWidget(lHelp);

    // One colour dialog is reused by every handler, so it keeps the last colour picked;
    // btnAddColorClick starts from that colour.
    ColorDialog = new QColorDialog(this);
    ColorDialog->setObjectName(QStringLiteral("ColorDialog"));

    // The handlers ignore the clicked item and read currentItem, so a double-click acts on the
    // current, selected row.
    connect(lbBasicColor, &QListWidget::itemDoubleClicked, this, [this] { lbBasicColorDblClick(); });
    connect(lbExtColor, &QListWidget::itemDoubleClicked, this, [this] { lbExtColorDblClick(); });
    connect(btnAddColor, &QPushButton::clicked, this, &TfPreferences::btnAddColorClick);
    connect(btnEditColor, &QPushButton::clicked, this, &TfPreferences::btnEditColorClick);
    connect(btnDelColor, &QPushButton::clicked, this, &TfPreferences::btnDelColorClick);
    connect(btnSaveColorMap, &QPushButton::clicked, this, &TfPreferences::btnSaveColorMapClick);
    connect(btnImportColor, &QPushButton::clicked, this, &TfPreferences::btnImportColorClick);
}

// Throws away the extension list and rebuilds it from the map, which also drops any selection.
// Updates are suspended so the list does not repaint for each added line.
void TfPreferences::ExtColorsToStrings()
{
    lbExtColor->setUpdatesEnabled(false);
    lbExtColor->clear();
    lbExtColor->addItems(KVExtColorLines(*FColorMap));
    lbExtColor->setUpdatesEnabled(true);
}

void TfPreferences::UpdateExtColor()
{
    ExtColorsToStrings();
    lbExtColor->viewport()->update();
}

// Run after any basic-colour change. The swatches are repainted, and the extension list's Base
// colour is reset to the map's KVBACK colour, so the groups show on the same background the file
// list would use.
void TfPreferences::BasicColorChanged()
{
    lbBasicColor->viewport()->update();
    QPalette palette = lbExtColor->palette();
    palette.setColor(QPalette::Base, KVToQColor(FColorMap->GetBasic(KVBACK)));
    lbExtColor->setPalette(palette);
    lbExtColor->viewport()->update();
}

// Color is both input and output. It seeds the dialog and is overwritten only when the dialog is
// accepted; on cancel it is left as it was and the result is false.
bool TfPreferences::AskColor(TKVColor &Color)
{
    ColorDialog->setCurrentColor(KVToQColor(Color));
    if (ColorDialog->exec() != QDialog::Accepted) return false;
    Color = KVFromQColor(ColorDialog->selectedColor());
    return true;
}

void TfPreferences::lbBasicColorDblClick()
{
    QListWidgetItem *item = lbBasicColor->currentItem();
    // Nothing happens when no row is current or the current row is not selected.
    if (!item || !item->isSelected()) return;
    const int color = KVBasicColorOfRow(lbBasicColor->row(item));
    // Heading rows carry no colour, so double-clicking them does nothing.
    if (color < 0) return;
    TKVColor c = FColorMap->GetBasic(TKVBasicColor(color));
    if (!AskColor(c)) return;
    FColorMap->SetBasic(TKVBasicColor(color), c);
    BasicColorChanged();
}

// Recolours every extension of the double-clicked group, keeping its extension text. The old
// colour, parsed from the line, is what the dialog opens on.
void TfPreferences::lbExtColorDblClick()
{
    QListWidgetItem *item = lbExtColor->currentItem();
    if (!item || !item->isSelected()) return;
    const QString line = item->text();
    TKVColor c = KVGroupColor(line);
    if (!AskColor(c)) return;
    // When KVColorInUse reports the chosen colour as already in the map, the user must agree to
    // merge; declining leaves the map untouched.
    if (KVColorInUse(*FColorMap, c) && !AskMerge()) return;
    KVRecolourExtensions(*FColorMap, KVGroupExtensions(line), c);
    UpdateExtColor();
}

// Takes the extensions first, then a colour, then a merge check if needed, and only then changes
// the map. Cancelling the text prompt, or giving empty text, stops before the colour dialog opens.
void TfPreferences::btnAddColorClick()
{
    QString text;
    if (GetUserText(this, KVLoadStr(QStringLiteral("PREF_TITLE_ADDEXTS"), QStringLiteral("Add Extentions")),
                    ExtensionsPrompt(), text, nullptr, GUT_UPPERCASE) != 1 ||
        text.isEmpty())
        return;
    // Starts from the colour dialog's current colour, which is whatever was last picked on this
    // page.
    TKVColor c = KVFromQColor(ColorDialog->currentColor());
    if (!AskColor(c)) return;
    if (KVColorInUse(*FColorMap, c) && !AskMerge()) return;
    KVAddExtensions(*FColorMap, text, c);
    UpdateExtColor();
}

// Changes only a group's extension text; the group keeps its colour. The old extensions are passed
// along with the new ones so that KVEditExtensions gets both.
void TfPreferences::btnEditColorClick()
{
    QListWidgetItem *item = lbExtColor->currentItem();
    if (!item || !item->isSelected()) return;
    const QString line = item->text();
    const QString old = KVGroupExtensions(line);
    const TKVColor c = KVGroupColor(line);
    QString text = old;
    if (GetUserText(this, KVLoadStr(QStringLiteral("PREF_TITLE_EDITEXTS"), QStringLiteral("Edit Extensions")),
                    ExtensionsPrompt(), text, nullptr, GUT_UPPERCASE) != 1)
        return;
    KVEditExtensions(*FColorMap, old, text, c);
    UpdateExtColor();
}

// Removes the selected group's extensions from the map at once, with no confirmation.
void TfPreferences::btnDelColorClick()
{
    QListWidgetItem *item = lbExtColor->currentItem();
    if (!item || !item->isSelected()) return;
    KVDeleteExtensions(*FColorMap, KVGroupExtensions(item->text()));
    UpdateExtColor();
}

void TfPreferences::btnSaveColorMapClick()
{
    // The user's own files go to the user-data folder.
    const QString folder = FSetting && !FSetting->userdir.isEmpty() ? FSetting->userdir : QDir::homePath();
    QString path;
    // When OnChooseColorFile is set, it replaces the Qt file dialog; true asks for a file to save.
    if (OnChooseColorFile) {
        path = OnChooseColorFile(true, folder);
    } else {
        QFileDialog dialog(this, QString(), folder, QStringLiteral("*.col"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("col"));
        // A cancelled dialog, or one with no selected file, leaves path empty, and the export
        // stops.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    if (path.isEmpty()) return;
    // A write failure is reported with the path run through KVEscapeLabelText before it is put
    // into the message.
    if (!FColorMap->SaveToFile(path))
        KVMessageBox(QString(), QString(),
                     KVFormat(KVLoadStr(QStringLiteral("PREF_EXPORT_FAILED"),
                                        QStringLiteral("\"%s\" could not be written.")),
                              KVEscapeLabelText(path)),
                     MB_OK | MB_ICONERROR);
}

void TfPreferences::btnImportColorClick()
{
    // The colour maps that come with the program lie in its data folder.
    const QDir data(KVDataDir());
    // Prefers the colors subfolder of the data folder. Without it, the default subfolder path is
    // used, whether or not that exists.
    const QString folder = data.exists(QStringLiteral("colors")) ? data.filePath(QStringLiteral("colors"))
                                                                 : data.filePath(QStringLiteral("default"));
    // false asks the callback for a file to open.
    const QString path = OnChooseColorFile
                             ? OnChooseColorFile(false, folder)
                             : QFileDialog::getOpenFileName(this, QString(), folder, QStringLiteral("*.col"));
    if (path.isEmpty()) return;
    QString error;
    // On failure the error text is shown, and neither list is refreshed.
    if (!KVImportColorMap(path, *FColorMap, &error)) {
        KVMessageBox(KVLoadStr(QStringLiteral("PREF_SETCOLOR"), QStringLiteral("Color Setting")), QString(),
                     KVEscapeLabelText(error), MB_OK | MB_ICONWARNING);
        return;
    }
    // An import can change both basic and extension colours, so both the background palette and
    // the group list are refreshed.
    BasicColorChanged();
    UpdateExtColor();
}

// Replaces List's contents with the parts of Text split at Separator.
void TfPreferences::Explode(const QString &Text, QChar Separator, QStringList &List)
{
    List = KVExplode(Text, Separator);
}
