/*
 * Reads and writes the toolbar XML file, whose root holds one element per button, and builds
 * TKVToolButton widgets from it or from the built-in table. Loading checks the size, runs a
 * streaming depth pass, parses the DOM, then makes one button per root child; a Container's
 * "subitems" children become its sub-items. Renamed command words are corrected in the DOM, which
 * is then written back. Saving builds a fresh DOM from the buttons and uses the same writer, which
 * fixes attribute order and checks the size first.
 */
#include "commands/KVToolBar.h"

#include "settings/KVSettingsFile.h"

#include <QDomDocument>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

#include <stdexcept>

namespace {

// clang-format off
const char *const ButtonTypeWords[] = {"InternalCommand", "UserCommand", "Separator", "Container"};

// Command names of older files and the names that replaced them; matched with exact case.
const std::pair<const char *, const char *> RenamedCommands[] = {
    {"GoToMyDocuments", "GoToDocuments"},
    {"GoToMyPictures", "GoToPictures"},
    {"GoToMyMusic", "GoToMusic"},
    {"GoToMyVideos", "GoToVideos"},
};

// Only internal-command buttons get a role, matched by command word without regard to case.
const std::pair<const char *, TKVToolButtonRole> RoleCommands[] = {
    {"Favorites", tbrFavorites}, {"Back", tbrBack}, {"Forward", tbrForward}, {"RecycleBin", tbrRecycleBin},
};

// A Container row with SubItems n owns the n rows after it. So "Go to" with 6 takes the six GoTo
// rows as its sub-items, and they do not become buttons.
struct TKVDefaultEntry
{
    TKVToolButtonType Type;
    const char *Command; // for a Container: its caption
    bool AlignRight;
    int SubItems; // the entries that follow and belong to this Container
};

// The shipped toolbar: internal commands only (captions come from their display names), icons
// from the skin folder named after the command.
const TKVDefaultEntry DefaultToolBar[] = {
    {tbtInternalCommand, "Back", false, 0},
    {tbtInternalCommand, "Forward", false, 0},
    {tbtInternalCommand, "GoToParent", false, 0},
    {tbtInternalCommand, "Refresh", false, 0},
    {tbtSeparator, "", false, 0},
    {tbtInternalCommand, "Favorites", false, 0},
    {tbtInternalCommand, "FolderTree", false, 0},
    {tbtContainer, "Go to", false, 6},
    {tbtInternalCommand, "GoToDesktop", false, 0},
    {tbtInternalCommand, "GoToDocuments", false, 0},
    {tbtInternalCommand, "GoToPictures", false, 0},
    {tbtInternalCommand, "GoToMusic", false, 0},
    {tbtInternalCommand, "GoToVideos", false, 0},
    {tbtInternalCommand, "GoToDownloads", false, 0},
    {tbtSeparator, "", false, 0},
    {tbtInternalCommand, "CopyTo", false, 0},
    {tbtInternalCommand, "MoveTo", false, 0},
    {tbtInternalCommand, "RecycleBin", false, 0},
    {tbtInternalCommand, "NewFolder", false, 0},
    {tbtSeparator, "", false, 0},
    {tbtInternalCommand, "View", false, 0},
    {tbtInternalCommand, "Edit", false, 0},
    {tbtInternalCommand, "AddToArchive", false, 0},
    {tbtInternalCommand, "Extract", false, 0},
    {tbtInternalCommand, "FTPSiteManager", true, 0},
    {tbtInternalCommand, "CommandLine", true, 0},
};
// clang-format on

QString DefaultIcon(const char *Command)
{
    // Lower-cases the word and removes spaces: "FTPSiteManager" gives
    // "$(SKINDIR)/tb_ftpsitemanager.png", and "Go to" gives "$(SKINDIR)/tb_goto.png".
    QString base = QString::fromLatin1(Command).toLower();
    base.remove(QLatin1Char(' '));
    return QStringLiteral("$(SKINDIR)/tb_") + base + QStringLiteral(".png");
}

// A child is taken only when its whole content is one piece of text.
bool SingleText(const QDomElement &Child, QString &Text)
{
    const QDomNodeList nodes = Child.childNodes();
    // An empty element, one with a nested element, or one mixing text with comments fails here, so
    // "<name/>" leaves Name as it was.
    if (nodes.size() != 1 || !nodes.at(0).isText()) return false;
    Text = nodes.at(0).toText().data();
    return true;
}

// Steps shared by entries and sub-entries: the kind, then the three text children.
void FillInfo(QDomElement &Node, TKVToolButtonInfo &Info, bool &Modified)
{
    // An entry without "type" is a user command, like any other unknown word.
    Info.ButtonType = StrToButtonType(Node.attribute(QStringLiteral("type")));
    // A separator reads none of its children.
    if (Info.ButtonType == tbtSeparator) return;
    // Tags match without regard to case, a later child overwrites an earlier one with the same
    // tag, and unknown tags are ignored.
    for (QDomElement child = Node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        QString text;
        if (!SingleText(child, text)) continue;
        const QString tag = child.tagName();
        if (tag.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
            Info.Name = text;
        else if (tag.compare(QLatin1String("icon"), Qt::CaseInsensitive) == 0)
            Info.Icon = text;
        else if (tag.compare(QLatin1String("command"), Qt::CaseInsensitive) == 0) {
            for (const auto &[from, to] : RenamedCommands)
                if (text == QLatin1String(from)) {
                    text = QLatin1String(to);
                    // The DOM text changes too, so the write-back stores the new word:
                    // "GoToMyMusic" becomes "GoToMusic", while "gotomymusic" is kept as it is.
                    child.firstChild().toText().setData(text);
                    Modified = true;
                }
            Info.Command = text;
        }
    }
}

// A toolbar file is a few kilobytes and five elements deep; the document parser grows badly with
// depth, so a file beyond these is refused before it is parsed.
constexpr qint64 MaxToolBarFileSize = qint64(1) << 20;
constexpr int MaxToolBarDepth = 32;

// False, with the reason, when an element of the document lies deeper than MaxToolBarDepth or the
// document cannot be read whole. A streaming pass read the way the document parser reads (no
// namespace processing), so that nothing it stops at reaches the parser: its time grows with the
// file's length only.
bool CheckDocument(const QByteArray &Bytes, QString &Error)
{
    QXmlStreamReader reader(Bytes);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    // An error token makes atEnd true, so a malformed document leaves the loop and is reported
    // below. Depth rises on each start tag before the test, so the 33rd nested element fails with
    // its own line number. The caller adds the path.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > MaxToolBarDepth) {
            Error = QStringLiteral("%1: elements are nested more than %2 deep.")
                        .arg(reader.lineNumber())
                        .arg(MaxToolBarDepth);
            return false;
        }
        if (token == QXmlStreamReader::EndElement) --depth;
    }
    if (reader.hasError()) {
        Error = QStringLiteral("%1:%2: %3")
                    .arg(reader.lineNumber())
                    .arg(reader.columnNumber())
                    .arg(reader.errorString());
        return false;
    }
    return true;
}

bool IsXmlSafe(const QString &Text)
{
    // XML 1.0 cannot hold the other characters below 0x20, escaped or not, so writing one would
    // give a file the parser rejects.
    for (QChar c : Text)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
    return true;
}

bool IsInfoXmlSafe(const TKVToolButtonInfo &Info)
{
    if (!IsXmlSafe(Info.Name) || !IsXmlSafe(Info.Command) || !IsXmlSafe(Info.Icon)) return false;
    for (int i = 0; i < Info.GetCount(); ++i)
        if (!IsInfoXmlSafe(*Info.GetSubItems(i))) return false;
    return true;
}

QDomElement InfoElement(QDomDocument &Doc, const QString &Tag, const TKVToolButtonInfo &Info, bool AlignRight)
{
    // A separator gets only "type". "align" is written only when true and empty texts are omitted,
    // so on load those fields keep their defaults.
    QDomElement e = Doc.createElement(Tag);
    e.setAttribute(QStringLiteral("type"), ButtonTypeToStr(Info.ButtonType));
    if (Info.ButtonType == tbtSeparator) return e;
    if (AlignRight) e.setAttribute(QStringLiteral("align"), QStringLiteral("right"));
    const auto text = [&](const char *Name, const QString &Value) {
        if (Value.isEmpty()) return;
        QDomElement c = Doc.createElement(QLatin1String(Name));
        c.appendChild(Doc.createTextNode(Value));
        e.appendChild(c);
    };
    text("name", Info.Name);
    text("command", Info.Command);
    text("icon", Info.Icon);
    return e;
}

// Attributes in a fixed order: the DOM keeps them in a hash whose order changes from run to run,
// and a file that is written twice must come out the same.
QList<QDomAttr> OrderedAttributes(const QDomElement &Element)
{
    QList<QDomAttr> list;
    const QDomNamedNodeMap map = Element.attributes();
    for (int i = 0; i < map.size(); ++i)
        list.append(map.item(i).toAttr());
    // Example: attributes align, type and x come out as type, align, x; any names after the first
    // two are sorted by name.
    const auto rank = [](const QString &Name) {
        return Name == QLatin1String("type") ? 0 : Name == QLatin1String("align") ? 1 : 2;
    };
    std::sort(list.begin(), list.end(), [&](const QDomAttr &a, const QDomAttr &b) {
        return rank(a.name()) != rank(b.name()) ? rank(a.name()) < rank(b.name()) : a.name() < b.name();
    });
    return list;
}

// Elements recurse, and text, CDATA, comments and processing instructions are copied. The "xml"
// declaration is skipped because writeStartDocument writes its own, and node kinds not listed are
// dropped.
void WriteNode(QXmlStreamWriter &Out, const QDomNode &Node)
{
    if (Node.isElement()) {
        const QDomElement e = Node.toElement();
        Out.writeStartElement(e.tagName());
        for (const QDomAttr &a : OrderedAttributes(e))
            Out.writeAttribute(a.name(), a.value());
        for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling())
            WriteNode(Out, c);
        Out.writeEndElement();
    } else if (Node.isCDATASection())
        Out.writeCDATA(Node.toCDATASection().data());
    else if (Node.isText())
        Out.writeCharacters(Node.toText().data());
    else if (Node.isComment())
        Out.writeComment(Node.toComment().data());
    else if (Node.isProcessingInstruction() &&
             Node.toProcessingInstruction().target() != QLatin1String("xml"))
        Out.writeProcessingInstruction(Node.toProcessingInstruction().target(),
                                       Node.toProcessingInstruction().data());
}

bool WriteDocument(const QString &Path, const QDomDocument &Doc, QString &Error)
{
    QByteArray bytes;
    QXmlStreamWriter out(&bytes);
    out.setAutoFormatting(true);
    out.setAutoFormattingIndent(2);
    out.writeStartDocument();
    for (QDomNode n = Doc.firstChild(); !n.isNull(); n = n.nextSibling())
        WriteNode(out, n);
    out.writeEndDocument();
    // The layout adds a line and an indent per element: a file that would not be read back is
    // never written.
    if (bytes.size() > MaxToolBarFileSize) {
        Error = QStringLiteral("%1: the toolbar would be larger than %2 MB and is not written.")
                    .arg(Path)
                    .arg(MaxToolBarFileSize >> 20);
        return false;
    }
    // QSaveFile replaces Path only on commit, so a failed write leaves the old file whole.
    QSaveFile f(Path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        Error = Path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

} // namespace

TKVToolButtonInfo::TKVToolButtonInfo(TKVToolButtonType Type, const QString &Name, const QString &Command,
                                     const QString &Icon)
    : Command(Command), Icon(Icon), Name(Name), ButtonType(Type)
{}

void TKVToolButtonInfo::Clear()
{
    // Only the sub-items go; the type, name, command and icon are kept.
    FSubItems.clear();
}

TKVToolButtonInfo *TKVToolButtonInfo::GetSubItems(int Index) const
{
    // The pointer stays owned by this info.
    if (Index < 0 || Index >= GetCount()) throw std::out_of_range("TKVToolButtonInfo::GetSubItems");
    return FSubItems[size_t(Index)].get();
}

int TKVToolButtonInfo::AddSubItem(std::unique_ptr<TKVToolButtonInfo> Item)
{
    FSubItems.push_back(std::move(Item));
    return GetCount() - 1;
}

TKVToolButtonType StrToButtonType(const QString &Text)
{
    // A word's position in ButtonTypeWords becomes the type value, so the table must follow the
    // enum's order. An empty or unknown word, as from a missing attribute, gives a user command.
    for (int i = 0; i < 4; ++i)
        if (Text.compare(QLatin1String(ButtonTypeWords[i]), Qt::CaseInsensitive) == 0)
            return TKVToolButtonType(i);
    return tbtUserCommand;
}

QString ButtonTypeToStr(TKVToolButtonType Type)
{
    // A value outside the four types is written as "UserCommand", the type such a word reads back
    // as.
    return QLatin1String(ButtonTypeWords[int(Type) >= 0 && int(Type) < 4 ? int(Type) : int(tbtUserCommand)]);
}

TKVToolButtonRole KVToolButtonRole(const TKVToolButtonInfo &Info)
{
    if (Info.ButtonType != tbtInternalCommand) return tbrNone;
    for (const auto &[command, role] : RoleCommands)
        if (Info.Command.compare(QLatin1String(command), Qt::CaseInsensitive) == 0) return role;
    return tbrNone;
}

TKVToolButton::TKVToolButton(QWidget *Owner) : TKVImageButton(Owner)
{
    hide();
}

TKVToolBar::TKVToolBar(QWidget *Owner) : FOwner(Owner) {}

TKVToolBar::~TKVToolBar()
{
    Clear();
}

void TKVToolBar::Clear()
{
    // Buttons the owner window already deleted are null here.
    for (QPointer<TKVToolButton> &b : FButtons)
        delete b.data();
    FButtons.clear();
}

int TKVToolBar::Add(TKVToolButton *Button)
{
    // The toolbar now deletes Button in Clear.
    FButtons.emplace_back(Button);
    return GetCount() - 1;
}

TKVToolButton *TKVToolBar::GetButtons(int Index) const
{
    if (Index < 0 || Index >= GetCount()) throw std::out_of_range("TKVToolBar::GetButtons");
    // Null when the owner window has already deleted that button.
    return FButtons[size_t(Index)].data();
}

TKVToolButton *TKVToolBar::NewButton()
{
    return new TKVToolButton(FOwner.data());
}

TKVToolButton *CreateToolButton(QDomElement &Node, QWidget *Owner, bool &Modified)
{
    // Only an exact "right" sets AlignRight. Any other value clears it, and a missing attribute
    // leaves the default.
    auto button = std::make_unique<TKVToolButton>(Owner);
    FillInfo(Node, button->Info, Modified);
    if (button->Info.ButtonType != tbtSeparator && Node.hasAttribute(QStringLiteral("align")))
        button->AlignRight = Node.attribute(QStringLiteral("align")) == QLatin1String("right");
    return button.release();
}

std::unique_ptr<TKVToolButtonInfo> CreateToolButtonInfo(QDomElement &Node, bool &Modified)
{
    // Sub-entries have no align, and only one level is read: a Container among them gets no
    // sub-items.
    auto info = std::make_unique<TKVToolButtonInfo>();
    FillInfo(Node, *info, Modified);
    return info;
}

bool TKVToolBar::LoadFromFile(const QString &Path)
{
    FErrors.clear();
    QByteArray bytes;
    QString error;
    // Every failure before the parse returns with the current buttons untouched.
    if (!Korvabine::KVReadSideFile(Path, bytes, &error, MaxToolBarFileSize)) {
        FErrors.append(error);
        return false;
    }
    if (!CheckDocument(bytes, error)) {
        FErrors.append(Path + QLatin1Char(':') + error);
        return false;
    }
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(bytes, &message, &line, &column)) {
        FErrors.append(QStringLiteral("%1:%2:%3: %4").arg(Path).arg(line).arg(column).arg(message));
        return false;
    }

    // The old buttons are cleared only once the document has parsed. Every child element of the
    // root becomes a button, whatever its tag.
    FModified = false;
    Clear();
    const QDomElement root = doc.documentElement();
    for (QDomElement entry = root.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        TKVToolButton *button = CreateToolButton(entry, FOwner.data(), FModified);
        Add(button);
        if (button->Info.ButtonType != tbtContainer) continue;
        // A Container without "subitems" simply has no sub-entries.
        QDomElement list = entry.firstChildElement(QStringLiteral("subitems"));
        for (QDomElement sub = list.firstChildElement(); !sub.isNull(); sub = sub.nextSiblingElement())
            button->Info.AddSubItem(CreateToolButtonInfo(sub, FModified));
    }
    // A failed write-back goes into Errors(), but the load still returns true because the buttons
    // were read.
    if (FModified) {
        QString error;
        if (!WriteDocument(Path, doc, error)) FErrors.append(error);
    }
    return true;
}

bool TKVToolBar::SaveToFile(const QString &Path)
{
    FErrors.clear();
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("toolbar"));
    doc.appendChild(root);
    for (const QPointer<TKVToolButton> &b : FButtons) {
        if (!b) continue;
        // Checked before anything is written, so a false return leaves the file as it was.
        if (!IsInfoXmlSafe(b->Info)) {
            FErrors.append(QStringLiteral("a control character in \"%1\"").arg(b->Info.Name));
            return false;
        }
        QDomElement e = InfoElement(doc, QStringLiteral("button"), b->Info, b->AlignRight);
        // A Container always gets a "subitems" element, even an empty one.
        if (b->Info.ButtonType == tbtContainer) {
            QDomElement list = doc.createElement(QStringLiteral("subitems"));
            for (int i = 0; i < b->Info.GetCount(); ++i)
                list.appendChild(InfoElement(doc, QStringLiteral("item"), *b->Info.GetSubItems(i), false));
            e.appendChild(list);
        }
        root.appendChild(e);
    }
    QString error;
    if (!WriteDocument(Path, doc, error)) {
        FErrors.append(error);
        return false;
    }
    return true;
}

void TKVToolBar::LoadDefaults()
{
    Clear();
    const int count = int(std::size(DefaultToolBar));
    for (int i = 0; i < count; ++i) {
        const TKVDefaultEntry &d = DefaultToolBar[i];
        TKVToolButton *button = NewButton();
        Add(button);
        // A Container keeps its caption in Name and has no command; every other row keeps its
        // command and has no name. Each row except a separator gets an icon.
        const QString icon = d.Type == tbtSeparator ? QString() : DefaultIcon(d.Command);
        button->Info.ButtonType = d.Type;
        button->Info.Command = d.Type == tbtContainer ? QString() : QString::fromLatin1(d.Command);
        button->Info.Name = d.Type == tbtContainer ? QString::fromLatin1(d.Command) : QString();
        button->Info.Icon = icon;
        button->AlignRight = d.AlignRight;
        // Sub-rows are consumed by advancing i. "Go to" at row 7 takes rows 8 to 13, and the loop
        // resumes at row 14, giving 20 buttons from 26 rows. The i + 1 < count test stops a count
        // that would run past the table.
        for (int k = 0; k < d.SubItems && i + 1 < count; ++k) {
            const TKVDefaultEntry &s = DefaultToolBar[++i];
            button->Info.AddSubItem(std::make_unique<TKVToolButtonInfo>(
                s.Type, QString(), QString::fromLatin1(s.Command), DefaultIcon(s.Command)));
        }
    }
}
