/*
 * Reads the skin's conf.ini into a map of lowercased keys; colours and pictures are then looked up
 * through Value, so keys match whatever their case.
 */
#include "support/KVTestSkin.h"

#include <QFile>
#include <QPainter>

TKVTestSkin::TKVTestSkin(const QString &Folder) : FFolder(Folder)
{
    QFile File(Folder + "/conf.ini");
    if (!File.open(QIODevice::ReadOnly)) return;
    const QStringList Lines = QString::fromUtf8(File.readAll()).split('\n');
    for (const QString &Raw : Lines) {
        // A line ending "\r" from a file with Windows line ends is trimmed.
        const QString Line = Raw.endsWith('\r') ? Raw.chopped(1) : Raw;
        // Eq > 0 skips lines without '=' and lines whose key is empty.
        const qsizetype Eq = Line.indexOf('=');
        // The first value of a key wins, as in the program's reader.
        if (Eq > 0 && !FValues.contains(Line.left(Eq).toLower()))
            FValues.insert(Line.left(Eq).toLower(), Line.mid(Eq + 1));
    }
    // Loaded stays false only when conf.ini could not be opened.
    FLoaded = true;
}

QColor TKVTestSkin::Color(const QString &Key) const
{
    return QColor('#' + Value(Key));
}

QImage TKVTestSkin::Image(const QString &Key) const
{
    const QString Name = Value(Key);
    return Name.isEmpty() ? QImage() : QImage(FFolder + '/' + Name).convertToFormat(QImage::Format_ARGB32);
}

QImage TKVTestSkin::Piece(const QImage &Image, int X, int Y, int W, int H)
{
    return Image.copy(X, Y, W, H);
}
