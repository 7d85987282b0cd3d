#pragma once
// A skin folder read the way its owners read it ("conf.ini" of key=value lines after the signature
// line, colours RRGGBB, pictures named relative to the folder), for tests below the skin reader's
// layer that dress controls with the default skin.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>

class TKVTestSkin
{
public:
    explicit TKVTestSkin(const QString &Folder);
    bool Loaded() const { return FLoaded; }
    QString Value(const QString &Key) const { return FValues.value(Key.toLower()); }
    QColor Color(const QString &Key) const;
    // The picture a key names; null when the key or the file is missing.
    QImage Image(const QString &Key) const;
    // A W x H piece of a picture.
    static QImage Piece(const QImage &Image, int X, int Y, int W, int H);

private:
    QString FFolder;
    QHash<QString, QString> FValues;
    bool FLoaded = false;
};
